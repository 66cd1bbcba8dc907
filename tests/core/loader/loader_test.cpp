// libradevad.so loaded and unloaded by the host's module loader, in a program that does not link
// it: the entry registers the library in the module chain, builds the drawing state, and a failed
// registration makes the loader refuse the library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "platform/afxmodule.h"
#include "platform/fault.h"

namespace {

const char kLibrary[] = RADEVAD_LIBRARY_FILE;

// True while the library is mapped into the process (asks without loading it).
bool Mapped()
{
    void* h = ::dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return false;
    ::dlclose(h);
    return true;
}

TEST(LoadedLibrary, RegistersItselfWorksAndGoesAgain)
{
    ASSERT_FALSE(Mapped());
    const int chainBefore = AfxGetModuleCount();
    HMODULE h = QdLoadModule(kLibrary);
    ASSERT_NE(h, nullptr) << QdModuleError();
    EXPECT_TRUE(AfxIsModuleChained(h));
    EXPECT_EQ(AfxGetModuleCount(), chainBefore + 1);
    EXPECT_EQ(AfxGetModuleEntryResult(h), 1);

    // The drawing state exists before the first call: named points work at once.
    void* lib = ::dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    typedef void (*AddFn)(double, double, const char*);
    typedef int (*GetFn)(double&, double&, const char*);
    AddFn add = reinterpret_cast<AddFn>(::dlsym(lib, "_Z8AddOrdPtddPKc"));
    GetFn get = reinterpret_cast<GetFn>(::dlsym(lib, "_Z8GetOrdPtRdS_PKc"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(get, nullptr);
    double x = 0.0, y = 0.0;
    EXPECT_EQ(get(x, y, "P"), 0);
    add(1.5, 2.5, "P");
    ASSERT_EQ(get(x, y, "P"), 1);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.5);
    // Internal helpers are not exported.
    EXPECT_EQ(::dlsym(lib, "_Z8RadStatev"), nullptr);
    ::dlclose(lib);

    EXPECT_TRUE(QdUnloadModule(h)) << QdModuleError();
    EXPECT_FALSE(AfxIsModuleChained(h));  // process detach ended the registration
    EXPECT_EQ(AfxGetModuleCount(), chainBefore);
    EXPECT_FALSE(Mapped());
}

TEST(LoadedLibrary, FailedRegistrationRefusesTheLoad)
{
    ASSERT_FALSE(Mapped());
    const int chainBefore = AfxGetModuleCount();
    QdFaultArm("AfxInitExtensionModule", 1);
    EXPECT_EQ(QdLoadModule(kLibrary), nullptr);
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_EQ(AfxGetModuleCount(), chainBefore);
    EXPECT_FALSE(Mapped());
    QdFaultReset();

    // Nothing of the refused load stays behind: the next load runs the entry afresh.
    HMODULE h = QdLoadModule(kLibrary);
    ASSERT_NE(h, nullptr) << QdModuleError();
    EXPECT_TRUE(AfxIsModuleChained(h));
    EXPECT_TRUE(QdUnloadModule(h));
    EXPECT_FALSE(Mapped());
}

TEST(LoadedLibrary, RegistrationThatThrowsAlsoRefusesTheLoad)
{
    QdFaultArm("AfxInitExtensionModule", 1, QdFaultKind::Throw);
    EXPECT_EQ(QdLoadModule(kLibrary), nullptr);
    EXPECT_EQ(QdFaultFired(), 1);
    EXPECT_FALSE(Mapped());
    QdFaultReset();
}

}  // namespace
