// Tests of the host's run-time classes, attribute setters and their fault points, the system
// variables and the trace.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/qdhost.h"
#include "support/gbk.h"
#include "platform/fault.h"

// --- Run-time classes ------------------------------------------------------------------------

TEST(HostClasses, RecordsNameTheirClassAndBase)
{
    // The base is the direct one, and null marks the root of the tree. A leader therefore names
    // QdSymbl here, not QdObject.
    struct Case {
        const QdRuntimeClass* cls;
        const char* name;
        const QdRuntimeClass* base;
    };
    const std::vector<Case> cases = {
        {&CQdDbData::classCQdDbData, "CQdDbData", nullptr},
        {&QdObject::classQdObject, "QdObject", &CQdDbData::classCQdDbData},
        {&QdCurve::classQdCurve, "QdCurve", &QdObject::classQdObject},
        {&QdLine::classQdLine, "QdLine", &QdCurve::classQdCurve},
        {&QdCircle::classQdCircle, "QdCircle", &QdCurve::classQdCurve},
        {&QdSText::classQdSText, "QdSText", &QdObject::classQdObject},
        {&CQdPointE::classCQdPointE, "CQdPointE", &QdObject::classQdObject},
        {&QdSymbl::classQdSymbl, "QdSymbl", &QdObject::classQdObject},
        {&QdLeader::classQdLeader, "QdLeader", &QdSymbl::classQdSymbl},
        {&CQdImage::classCQdImage, "CQdImage", &QdObject::classQdObject},
        {&QdBlockRef::classQdBlockRef, "QdBlockRef", &QdObject::classQdObject},
        {&CTabEnt::classCTabEnt, "CTabEnt", &CQdDbData::classCQdDbData},
        {&QdLayer::classQdLayer, "QdLayer", &CTabEnt::classCTabEnt},
        {&CWordStyle::classCWordStyle, "CWordStyle", &CTabEnt::classCTabEnt},
        {&QdBlockDef::classQdBlockDef, "QdBlockDef", &CTabEnt::classCTabEnt},
    };
    ASSERT_EQ(cases.size(), 15u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
        EXPECT_EQ(c.cls->m_pBaseClass, c.base);
        // A class counts as derived from itself, and the root is reached from every row, including
        // the root's own.
        EXPECT_TRUE(c.cls->IsDerivedFrom(c.cls));
        EXPECT_TRUE(c.cls->IsDerivedFrom(&CQdDbData::classCQdDbData));
        // The root's base pointer is null, so a walk up the chain that compares before it checks
        // for the end would wrongly answer true here.
        EXPECT_FALSE(c.cls->IsDerivedFrom(nullptr));
    }
}

// The questions are put through a reference to the root class, so the answers must come from the
// object's real class and not from the type of the reference.
TEST(HostClasses, IsKindOfFollowsTheRealClass)
{
    QdLeader leader;
    const CQdDbData& asBase = leader;
    EXPECT_EQ(asBase.GetRuntimeClass(), &QdLeader::classQdLeader);
    EXPECT_TRUE(asBase.IsKindOf(&QdSymbl::classQdSymbl));
    EXPECT_TRUE(asBase.IsKindOf(&QdObject::classQdObject));
    // Curves and table entries lie on other branches than the leader. The relation also goes
    // upwards only: a plain symbol is not a leader.
    EXPECT_FALSE(asBase.IsKindOf(&QdCurve::classQdCurve));
    EXPECT_FALSE(asBase.IsKindOf(&CTabEnt::classCTabEnt));
    QdSymbl symbol;
    EXPECT_FALSE(symbol.IsKindOf(&QdLeader::classQdLeader));
    QdLayer layer;
    EXPECT_TRUE(layer.IsKindOf(&CTabEnt::classCTabEnt));
    EXPECT_FALSE(layer.IsKindOf(&QdObject::classQdObject));
}

// --- Setters and their fault points ----------------------------------------------------------

TEST(HostSetters, SetAndCopySemantics)
{
    // The numbers differ from those of a new line, such as layer 4 against 1 and style 3 against
    // 1, so a setter that did nothing would be noticed.
    QdLine l;
    l.SetLayerID(4);
    l.SetView(2);
    l.SetColor(-1);
    l.SetWidth(3);
    l.SetVisual(0);
    l.SetFlag(QD_FLAG_TEMPORARY);
    l.SetStyle(3);
    l.SetLineScale(2.5);
    l.SetMessage(9);
    l.SetObjectID(12);
    EXPECT_EQ(l.GetLayerID(), 4u);
    EXPECT_EQ(l.GetView(), 2u);
    EXPECT_EQ(l.GetColor(), -1);
    EXPECT_EQ(l.GetWidth(), 3);
    EXPECT_EQ(l.GetVisual(), 0);
    EXPECT_EQ(l.GetFlag(), QD_FLAG_TEMPORARY);
    EXPECT_EQ(l.GetStyle(), 3);
    EXPECT_EQ(l.GetLineScale(), 2.5);
    EXPECT_EQ(l.GetMessage(), 9u);

    // Copy construction takes the attributes but not the identity: the source has identifier 12,
    // the copy starts with 0 and gets a serial of its own.
    QdLine copy(l);
    EXPECT_EQ(copy.GetColor(), -1);
    EXPECT_EQ(copy.GetFlag(), QD_FLAG_TEMPORARY);
    EXPECT_EQ(copy.GetStyle(), 3);
    EXPECT_EQ(copy.GetObjectID(), 0u);  // stored nowhere
    EXPECT_NE(copy.GetSerial(), l.GetSerial());

    // Assignment goes into an entity that already has an identity and must leave it alone.
    // Identifier 5 is set first so that keeping it can be told apart from taking over 12 or
    // falling back to 0.
    QdLine assigned;
    assigned.SetObjectID(5);
    const std::uint64_t serial = assigned.GetSerial();
    assigned = l;
    EXPECT_EQ(assigned.GetLayerID(), 4u);
    EXPECT_EQ(assigned.GetObjectID(), 5u);
    EXPECT_EQ(assigned.GetSerial(), serial);
}

// A setter that fails must throw QdHostError and leave the attribute as it was, whichever way the
// fault is raised.
TEST(HostSetters, EachSetterRaisesAnErrorWhenItsFaultFires)
{
    // The op string is the name under which the fault is armed, so it must match the setter's
    // fault point exactly. The unchanged test compares with the value of a new line.
    struct Case {
        const char* op;
        std::function<void(QdLine&)> set;
        std::function<bool(const QdLine&)> unchanged;
    };
    // Each value set must differ from the new line's, for example visual 0 against 1. With equal
    // values the last check in the loop would fail, as the line would still look unchanged.
    const std::vector<Case> cases = {
        {"QdObject::SetLayerID", [](QdLine& l) { l.SetLayerID(5); }, [](const QdLine& l) { return l.GetLayerID() == 1; }},
        {"QdObject::SetView", [](QdLine& l) { l.SetView(5); }, [](const QdLine& l) { return l.GetView() == 1; }},
        {"QdObject::SetColor", [](QdLine& l) { l.SetColor(5); }, [](const QdLine& l) { return l.GetColor() == QD_COLOR_DEFAULT; }},
        {"QdObject::SetWidth", [](QdLine& l) { l.SetWidth(5); }, [](const QdLine& l) { return l.GetWidth() == 0; }},
        {"QdObject::SetVisual", [](QdLine& l) { l.SetVisual(0); }, [](const QdLine& l) { return l.GetVisual() == 1; }},
        {"QdObject::SetFlag", [](QdLine& l) { l.SetFlag(8); }, [](const QdLine& l) { return l.GetFlag() == 0; }},
        {"QdCurve::SetStyle", [](QdLine& l) { l.SetStyle(2); }, [](const QdLine& l) { return l.GetStyle() == 1; }},
        {"QdCurve::SetLineScale", [](QdLine& l) { l.SetLineScale(3); }, [](const QdLine& l) { return l.GetLineScale() == 1.0; }},
        {"QdCurve::SetMessage", [](QdLine& l) { l.SetMessage(3); }, [](const QdLine& l) { return l.GetMessage() == 0; }},
    };
    ASSERT_EQ(cases.size(), 9u);
    for (const Case& c : cases) {
        for (QdFaultKind kind : {QdFaultKind::Fail, QdFaultKind::Throw}) {
            SCOPED_TRACE(std::string(c.op) + (kind == QdFaultKind::Fail ? " fail" : " throw"));
            // A new line for each round, because unchanged is judged against the starting values.
            QdLine l;
            QdFaultArm(c.op, 1, kind);
            EXPECT_THROW(c.set(l), QdHostError);
            EXPECT_TRUE(c.unchanged(l));
            c.set(l);  // only the first call was armed
            EXPECT_FALSE(c.unchanged(l));
            QdFaultReset();
        }
    }
}

// --- System variables ------------------------------------------------------------------------

TEST(HostSysVar, ExistsAtStartAndKeepsTheLineStyleConfiguration)
{
    COruSysVar* sv = COruSysVar::GetInst();
    ASSERT_NE(sv, nullptr);
    EXPECT_EQ(COruSysVar::GetInst(), sv);
    // These two values are markers: a lookup that finds nothing returns 0 and must not write to
    // its arguments.
    int colour = 11, width = 22;
    EXPECT_EQ(sv->GetLnStlCfg(2, colour, width), 0);
    EXPECT_EQ(colour, 11);
    EXPECT_EQ(width, 22);
    sv->SetLnStlCfg(2, 5, 3);
    // A negative style number is a key like the others. It also serves below to show that clearing
    // style 2 leaves other entries in place.
    sv->SetLnStlCfg(-1, 1, 1);
    ASSERT_NE(sv->GetLnStlCfg(2, colour, width), 0);
    EXPECT_EQ(colour, 5);
    EXPECT_EQ(width, 3);
    sv->SetLnStlCfg(2, 6, 4);  // replaces
    sv->GetLnStlCfg(2, colour, width);
    EXPECT_EQ(colour, 6);
    sv->ClearLnStlCfg(2);
    EXPECT_EQ(sv->GetLnStlCfg(2, colour, width), 0);
    EXPECT_NE(sv->GetLnStlCfg(-1, colour, width), 0);
    // The instance is shared by the whole process, so the test also leaves no entries behind for
    // the tests that follow.
    sv->ClearAllLnStlCfg();
    EXPECT_EQ(sv->GetLnStlCfg(-1, colour, width), 0);
}

TEST(HostSysVar, RemoveAndRestore)
{
    // Stores an entry first; otherwise finding the restored instance empty would prove nothing.
    COruSysVar::GetInst()->SetLnStlCfg(1, 2, 3);
    COruSysVar::RemoveInst();
    EXPECT_EQ(COruSysVar::GetInst(), nullptr);
    COruSysVar::RemoveInst();  // twice is harmless
    // After RemoveInst, GetInst gives null until this call. The test must end with an instance in
    // place, since other code uses the result of GetInst directly.
    COruSysVar* fresh = COruSysVar::RestoreInst();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(COruSysVar::GetInst(), fresh);
    int c = 0, w = 0;
    EXPECT_EQ(fresh->GetLnStlCfg(1, c, w), 0);  // fresh and empty
}

// --- Trace -----------------------------------------------------------------------------------

namespace {
// The ctx pointer is the vector handed to QdSetTraceSink. The text is copied into a string, so it
// need only be valid during the call.
void Collect(void* ctx, const char* text) { static_cast<std::vector<std::string>*>(ctx)->push_back(text); }
}  // namespace

// This holds only while the tests that run earlier in the same process leave the mode at zero.
TEST(HostTrace, DebugModeStartsAtZero) { EXPECT_EQ(g_DebugMode, 0); }

TEST(HostTrace, SinkReceivesFormattedGbkLinesOfAnyLength)
{
    std::vector<std::string> lines;
    QdSetTraceSink(Collect, &lines);
    const std::string msg = Gbk(u8"REDIDAZIDEVEDA: 查询失败，删除第%d号实体失败!\n");
    QdTrace(msg.c_str(), -5);
    // The second line comes to 5005 bytes: 5000 letters, the bar and two GBK characters of two
    // bytes each. A formatter with a smaller fixed buffer would cut it short.
    const std::string longName(5000, 'x');
    QdTrace("%s|%s", longName.c_str(), Gbk(u8"背面").c_str());
    // A null format must reach the sink as nothing at all, which is why only two lines are
    // expected.
    QdTrace(nullptr);
    // The sink is removed before the checks: a failing ASSERT leaves the function at once, and the
    // sink would keep a pointer to the destroyed vector.
    QdSetTraceSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], Gbk(u8"REDIDAZIDEVEDA: 查询失败，删除第-5号实体失败!\n"));
    EXPECT_EQ(lines[1], longName + "|" + Gbk(u8"背面"));
}

// A null sink selects the default one, which turns GBK text into UTF-8 but passes on bytes that
// cannot be converted.
TEST(HostTrace, DefaultSinkWritesUtf8ToStandardError)
{
    QdSetTraceSink(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    QdTrace("%s %d!\n", Gbk(u8"数据库指针为空").c_str(), 7);
    QdTrace("raw \xFF\xFE end\n");  // not GBK: written as it is
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(u8"数据库指针为空 7!\n") + "raw \xFF\xFE end\n");
}
