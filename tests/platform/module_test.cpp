// Tests of extension-module registration and of the host's module loader with a real library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#include "platform/afxmodule.h"
#include "platform/fault.h"

namespace {

const char* const kModulePath = QD_TEST_MODULE_PATH;

// True while the test library is mapped into the process.
bool ModuleMapped()
{
    // RTLD_NOLOAD returns a handle just when the library is already loaded, and does not load it.
    // A successful call still adds a reference, which must be given back, or the later unload
    // would leave the library mapped and spoil the checks.
    void* h = ::dlopen(kModulePath, RTLD_NOW | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

// Finds an exported function of the loaded test library by its unmangled name. F must be the
// matching function pointer type, since the cast checks nothing. The result is null if the library
// or the name is not found, and is valid while the library stays loaded.
template <class F>
F ModuleFunction(const char* name)
{
    void* h = ::dlopen(kModulePath, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(h, nullptr);
    void* sym = h ? ::dlsym(h, name) : nullptr;
    if (h)
        ::dlclose(h);  // still loaded through QdLoadModule
    return reinterpret_cast<F>(sym);
}

class ModuleTest : public ::testing::Test {
protected:
    // Faults are cleared before and after each test, so that one still armed when a test stops
    // early cannot fire in the next.
    void SetUp() override { QdFaultReset(); }
    void TearDown() override { QdFaultReset(); }
};

TEST_F(ModuleTest, RegistrationChainsAndUnchains)
{
    static int anchorA, anchorB;  // two distinct fake handles
    AFX_EXTENSION_MODULE a = {}, b = {};
    // Counts and indexes below are relative to what is already on the chain.
    int before = AfxGetModuleCount();
    ASSERT_TRUE(AfxInitExtensionModule(a, &anchorA));
    ASSERT_TRUE(AfxInitExtensionModule(b, &anchorB));
    EXPECT_TRUE(a.bInitialized);
    EXPECT_EQ(a.hModule, &anchorA);
    EXPECT_EQ(a.hResource, &anchorA);
    EXPECT_TRUE(AfxInitExtensionModule(a, &anchorA));  // again: no change

    new CDynLinkLibrary(a);
    new CDynLinkLibrary(b);
    // A module may be chained more than once: the chain now gains a, b, a, in that order.
    new CDynLinkLibrary(a);
    ASSERT_EQ(AfxGetModuleCount(), before + 3);
    EXPECT_EQ(AfxGetModuleAt(before), &anchorA);  // in order of registration
    EXPECT_EQ(AfxGetModuleAt(before + 1), &anchorB);
    // The three new entries have the indexes before to before + 2, so this is one past the end.
    EXPECT_EQ(AfxGetModuleAt(before + 3), nullptr);
    EXPECT_EQ(AfxGetModuleAt(-1), nullptr);

    AfxTermExtensionModule(a);  // both of a's entries go, b's stays
    EXPECT_FALSE(a.bInitialized);
    EXPECT_EQ(AfxGetModuleCount(), before + 1);
    EXPECT_FALSE(AfxIsModuleChained(&anchorA));
    EXPECT_TRUE(AfxIsModuleChained(&anchorB));
    AfxTermExtensionModule(a);  // a second time does nothing
    EXPECT_EQ(AfxGetModuleCount(), before + 1);

    {
        // The constructor puts the entry on the chain and the destructor takes it off, so the
        // count rises for this block alone.
        CDynLinkLibrary onStack(b);
        EXPECT_EQ(AfxGetModuleCount(), before + 2);
    }
    EXPECT_EQ(AfxGetModuleCount(), before + 1);
    // With TRUE the whole chain goes, including what was there before this test, hence 0 and not
    // before.
    AfxTermExtensionModule(b, TRUE);  // every entry of the chain
    EXPECT_EQ(AfxGetModuleCount(), 0);
}

TEST_F(ModuleTest, InitRefusesNullHandleAndInjectedFaults)
{
    static int anchor;
    AFX_EXTENSION_MODULE m = {};
    EXPECT_FALSE(AfxInitExtensionModule(m, nullptr));
    QdFaultArm("AfxInitExtensionModule", 1);
    EXPECT_FALSE(AfxInitExtensionModule(m, &anchor));
    // With this kind the fault is an exception inside the call, which still has to answer FALSE.
    QdFaultArm("AfxInitExtensionModule", 1, QdFaultKind::Throw);
    EXPECT_FALSE(AfxInitExtensionModule(m, &anchor));  // reported, not thrown
    EXPECT_FALSE(m.bInitialized);
    QdFaultReset();
    // The refused attempts leave the structure fit for a later registration.
    EXPECT_TRUE(AfxInitExtensionModule(m, &anchor));
}

TEST_F(ModuleTest, HandleOfAnAddressIsItsLibrary)
{
    // This variable lies in the test program and AfxGetModuleCount in the host's library, so the
    // two handles differ as long as the host is linked as a shared library.
    static int local;
    HINSTANCE self = AfxModuleHandleOf(&local);
    HINSTANCE host = AfxModuleHandleOf(reinterpret_cast<const void*>(&AfxGetModuleCount));
    EXPECT_NE(self, nullptr);
    EXPECT_NE(host, nullptr);
    EXPECT_NE(self, host);
    EXPECT_EQ(AfxModuleHandleOf(reinterpret_cast<const void*>(&AfxModuleHandleOf)), host);
    EXPECT_EQ(AfxModuleHandleOf(nullptr), nullptr);
}

TEST_F(ModuleTest, LoadsAGoodModuleAndListsItWhileLoaded)
{
    // The library must not be mapped yet, or loading it would not run its entry and the counts
    // below would be wrong.
    ASSERT_FALSE(ModuleMapped());
    int before = AfxGetModuleCount();
    HMODULE h = QdLoadModule(kModulePath);
    ASSERT_NE(h, nullptr) << QdModuleError();
    EXPECT_STREQ(QdModuleError(), "");
    EXPECT_TRUE(ModuleMapped());
    EXPECT_EQ(AfxGetModuleCount(), before + 1);
    EXPECT_EQ(AfxGetModuleAt(before), h);
    EXPECT_TRUE(AfxIsModuleChained(h));
    // 1 means the entry reported success, 0 that it reported failure, and -1 that nothing is
    // recorded.
    EXPECT_EQ(AfxGetModuleEntryResult(h), 1);

    auto handle = ModuleFunction<HINSTANCE (*)()>("QdTestModuleHandle");
    // The counter lives in the library's own data, so it starts from 0 whenever the library is
    // mapped afresh.
    auto attachCalls = ModuleFunction<int (*)()>("QdTestModuleAttachCalls");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(attachCalls, nullptr);
    EXPECT_EQ(handle(), h);  // the loader's handle is the one the library finds for itself
    EXPECT_EQ(attachCalls(), 1);

    HMODULE again = QdLoadModule(kModulePath);  // a second load runs no entry
    EXPECT_EQ(again, h);
    EXPECT_EQ(attachCalls(), 1);
    EXPECT_EQ(AfxGetModuleCount(), before + 1);
    // Two loads need two unloads; after this first one the library is still mapped.
    EXPECT_TRUE(QdUnloadModule(again));
    EXPECT_TRUE(ModuleMapped());

    // From here on handle and attachCalls point into unmapped memory and must not be called.
    EXPECT_TRUE(QdUnloadModule(h));  // the last unload runs process detach
    EXPECT_FALSE(ModuleMapped());
    EXPECT_EQ(AfxGetModuleCount(), before);
    EXPECT_FALSE(AfxIsModuleChained(h));
    // A third unload for two loads is refused, because the handle is no longer known.
    EXPECT_FALSE(QdUnloadModule(h));
}

TEST_F(ModuleTest, RefusesAModuleWhoseEntryFails)
{
    int before = AfxGetModuleCount();
    // The call that fails is the one made by the library's ProcessAttach during loading. It then
    // reports FALSE, and the loader turns the library away.
    QdFaultArm("AfxInitExtensionModule", 1);
    HMODULE h = QdLoadModule(kModulePath);
    EXPECT_EQ(QdFaultFired(), 1);
    QdFaultReset();
    EXPECT_EQ(h, nullptr);
    // Looks for one word, so the rest of the message may change.
    EXPECT_NE(std::string(QdModuleError()).find("refused"), std::string::npos) << QdModuleError();
    EXPECT_FALSE(ModuleMapped()) << "a refused library is unloaded again";
    EXPECT_EQ(AfxGetModuleCount(), before);

    // The library is not spoilt: the next load runs its entry afresh and succeeds.
    h = QdLoadModule(kModulePath);
    ASSERT_NE(h, nullptr) << QdModuleError();
    EXPECT_TRUE(AfxIsModuleChained(h));
    EXPECT_EQ(AfxGetModuleEntryResult(h), 1);
    EXPECT_TRUE(QdUnloadModule(h));
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(ModuleTest, MissingLibraryAndUnknownHandles)
{
    EXPECT_EQ(QdLoadModule("/nonexistent/libnothing.so"), nullptr);
    EXPECT_STRNE(QdModuleError(), "");
    EXPECT_EQ(QdLoadModule(nullptr), nullptr);
    EXPECT_EQ(QdLoadModule(""), nullptr);
    static int anchor;
    // A valid address that did not come from QdLoadModule is refused just like null.
    EXPECT_FALSE(QdUnloadModule(&anchor));
    EXPECT_FALSE(QdUnloadModule(nullptr));
}

TEST_F(ModuleTest, EntryResultsOutsideALoadAreRecorded)
{
    static int anchor;
    // Nothing has been recorded for this address yet; afterwards the latest result replaces the
    // earlier one.
    EXPECT_EQ(AfxGetModuleEntryResult(&anchor), -1);
    AfxSetModuleEntryResult(&anchor, FALSE);
    EXPECT_EQ(AfxGetModuleEntryResult(&anchor), 0);
    AfxSetModuleEntryResult(&anchor, TRUE);
    EXPECT_EQ(AfxGetModuleEntryResult(&anchor), 1);
}

}  // namespace
