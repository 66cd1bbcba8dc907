// A small drawing made through the creating functions, read back from the host database by its
// own iterators: exactly the entities asked for, with exactly the attributes and coordinates.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "id_probe.h"
#include "picture_files.h"
#include "radevad/radevad.h"
#include "support/fixture.h"
#include "support/gbk.h"

namespace {

// Adds a way to read the drawing that doesn't go through the library's IDs: ReadBack asks the host
// for its entities by class. An entity stored twice, or under the wrong class, therefore shows
// even if each ID looks right.
class Drawing : public DrawingTest {
protected:
    // The database's entities of every dictionary class, walked with the host's iterators.
    std::map<std::string, std::vector<QdObject*>> ReadBack()
    {
        std::map<std::string, std::vector<QdObject*>> out;
        for (int i = 0; i < db()->GetEntDicSize(); ++i) {
            // The call gets a copy, which keeps the loop counter out of its reach.
            int index = i;
            const QdRuntimeClass* cls = db()->GetEntDicAt(index);
            if (!cls)
                continue;
            QdIteratorPtr it(db()->CreateIterator(cls));
            // A class may have no iterator; it is passed over and gets no entry in the map.
            if (!it)
                continue;
            for (it->First(); !it->IsDone(); it->Next())
                if (QdObject* obj = it->CurrentItem())
                    out[cls->m_lpszClassName].push_back(obj);
        }
        // The map is returned by value, but the pointers in it still refer to the database's
        // entities and are valid only while those exist.
        return out;
    }
};

// Sets up layers, a word style, configurations and a picture, draws nine entities at one origin
// and a tenth after EndDraw, then compares each with values worked out by hand.
TEST_F(Drawing, HoldsExactlyWhatWasDrawn)
{
    const std::string front = Gbk(u8"前景");
    const std::string frozen = Gbk(u8"冻结层");
    QdLayer layer;
    layer.SetName(CString(front.c_str()));
    // The same QdLayer object serves for both layers, so this one must be added before Frozen(1)
    // is set below.
    const unsigned int frontId = db()->AddLayer(&layer);
    layer.SetName(CString(frozen.c_str()));
    layer.Frozen(1);
    const unsigned int frozenId = db()->AddLayer(&layer);
    ASSERT_NE(frontId, 0u);
    ASSERT_NE(frozenId, 0u);
    CWordStyle hac;
    hac.SetName("WS_HAC");
    // The text further down is expected to carry this ID although DrawTextA is given no style.
    const unsigned int hacId = db()->AddWordStyle(&hac);
    // Entry 2 serves the functions that ask by the attributes' line style, entry 6 the text,
    // leader and image. Colours 30 and 60 tell them apart.
    COruSysVar::GetInst()->SetLnStlCfg(2, 30, 3);
    COruSysVar::GetInst()->SetLnStlCfg(6, 60, 6);
    // The size of 12 by 9 pixels returns later as the extent of the image's rectangle.
    const std::string picture = pictures::WritePng(pictures::TempFolder() + "/d.png", 12, 9);
    const std::string label = Gbk(u8"标注");

    const std::int32_t probe = ProbeId(db());
    tagAttrSet attr(4, 2, front.c_str());
    // Every coordinate up to EndDraw is moved by (100, 50).
    StartDraw(100.0, 50.0, &attr);
    // A braced list is evaluated from left to right, so the calls run in this order and the IDs
    // must rise by one from probe + 1.
    const std::int32_t ids[] = {
        DrawLine(0, 0, 10, 0, -1, -1, false),
        DrawCircle(5, 5, 2.5, 0, 360, 1, -1, false),
        DrawCircle(5, 5, 4, 30, 120, -1, 2, true),
        DrawTextA(1, 1, label.c_str(), 3.5, 90, -1),
        DrawPointE(2, 3, 11, 0.5, -1, -1, false),
        DrawTempPt(4, 4, 5, -1, false),
        DrawLeader(0, 0, 8, 8, 0, -1, 0, 0, 0, 4, 0, nullptr, 0, 0, label.c_str(), false),
        DrawImage(20, 20, picture.c_str()),
        DrawFrozenLine(0, 10, 10, 10, -1, -1, frozen.c_str()),
    };
    EndDraw();
    const std::int32_t after = DrawLine(0, 0, 1, 1, 8, 1, false);  // no origin, defaults
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ids[i], probe + 1 + i);
    EXPECT_EQ(after, probe + 10);
    EXPECT_TRUE(TraceLines().empty());

    auto all = ReadBack();
    std::size_t total = 0;
    for (auto& [name, list] : all)
        total += list.size();
    // Nine entities from the list and the one after EndDraw; a stray entity of any class would
    // raise the sum.
    EXPECT_EQ(total, 10u);
    ASSERT_EQ(all["QdLine"].size(), 3u);
    ASSERT_EQ(all["QdCircle"].size(), 2u);
    ASSERT_EQ(all["QdSText"].size(), 1u);
    ASSERT_EQ(all["CQdPointE"].size(), 2u);
    ASSERT_EQ(all["QdLeader"].size(), 1u);
    ASSERT_EQ(all["CQdImage"].size(), 1u);
    // operator[] makes an empty list for a class that ReadBack did not find, so this holds whether
    // or not the class has an entry.
    EXPECT_TRUE(all["QdBlockRef"].empty());

    // Lines, in order of adding: the plain line, the frozen line, the line after EndDraw.
    auto* l1 = static_cast<QdLine*>(all["QdLine"][0]);
    EXPECT_EQ(l1->m_ptStart, QdPoint(100, 50));
    EXPECT_EQ(l1->m_ptEnd, QdPoint(110, 50));
    EXPECT_EQ(l1->GetLayerID(), frontId);
    EXPECT_EQ(l1->GetView(), 4u);
    EXPECT_EQ(l1->GetStyle(), 2);
    EXPECT_EQ(l1->GetColor(), 30);
    EXPECT_EQ(l1->GetWidth(), 3);
    EXPECT_EQ(l1->GetVisual(), 1);
    EXPECT_EQ(SeekObject(l1), ids[0]);
    auto* lf = static_cast<QdLine*>(all["QdLine"][1]);
    // (0, 10) moved by (100, 50).
    EXPECT_EQ(lf->m_ptStart, QdPoint(100, 60));
    EXPECT_EQ(lf->m_ptEnd, QdPoint(110, 60));
    EXPECT_EQ(lf->GetLayerID(), frozenId);
    EXPECT_EQ(lf->m_nCurveStatus, QD_CURVE_FROZEN_LINE);
    // Second among the lines but ninth in the drawing order, hence index 8.
    EXPECT_EQ(SeekObject(lf), ids[8]);
    // Adding to the layer must not leave it unfrozen.
    EXPECT_TRUE(db()->GetLayer(frozen.c_str())->IsFrozen());
    auto* l3 = static_cast<QdLine*>(all["QdLine"][2]);
    // The origin is gone after EndDraw, so the coordinates stay as given.
    EXPECT_EQ(l3->m_ptStart, QdPoint(0, 0));
    EXPECT_EQ(l3->m_ptEnd, QdPoint(1, 1));
    EXPECT_EQ(l3->GetLayerID(), 1u) << "EndDraw's default layer name is the first layer's";
    EXPECT_EQ(l3->GetView(), 1u);
    EXPECT_EQ(l3->GetStyle(), 1);
    EXPECT_EQ(l3->GetColor(), 8);
    EXPECT_EQ(l3->GetWidth(), 1);

    auto* full = static_cast<QdCircle*>(all["QdCircle"][0]);
    EXPECT_EQ(full->GetCenter(), QdPoint(105, 55));
    EXPECT_EQ(full->GetRadius(), 2.5);
    EXPECT_EQ(full->IsFullCircle(), 1);
    // An explicit colour with the configured width; the arc below has it the other way round,
    // colour 30 with an explicit width of 2.
    EXPECT_EQ(full->GetColor(), 1);
    EXPECT_EQ(full->GetWidth(), 3);
    auto* arc = static_cast<QdCircle*>(all["QdCircle"][1]);
    EXPECT_EQ(arc->GetCenter(), QdPoint(105, 55));
    EXPECT_EQ(arc->GetBAngle(), 30.0);
    EXPECT_EQ(arc->GetEAngle(), 120.0);
    EXPECT_EQ(arc->IsFullCircle(), 0);
    EXPECT_EQ(arc->GetVisual(), 0);
    EXPECT_EQ(arc->GetColor(), 30);
    EXPECT_EQ(arc->GetWidth(), 2);

    auto* text = static_cast<QdSText*>(all["QdSText"][0]);
    EXPECT_EQ(text->GetBasePoint(), QdPoint(101, 51));
    EXPECT_EQ(std::string(text->GetText()), label);
    EXPECT_EQ(text->GetHeight(), 3.5);
    // 1.4 is 0.4 times the height 3.5. Such a product may be off in its last bits, so the
    // comparison allows for rounding.
    EXPECT_DOUBLE_EQ(text->GetCharWidth(), 1.4);
    EXPECT_EQ(text->GetAngle(), 90.0);
    EXPECT_EQ(text->GetWSID(), static_cast<int>(hacId));
    // The colour comes from entry 6, but its width of 6 is not taken over.
    EXPECT_EQ(text->GetColor(), 60);
    EXPECT_EQ(text->GetWidth(), 0);
    EXPECT_EQ(text->GetLayerID(), frontId);

    auto* pe = static_cast<CQdPointE*>(all["CQdPointE"][0]);
    EXPECT_EQ(QdPoint(pe->m_x, pe->m_y), QdPoint(102, 53));
    EXPECT_EQ(pe->m_nValue, 11);
    EXPECT_EQ(pe->m_dValue, 0.5);
    // The flag is what separates a plain point from a temporary one, as both are CQdPointE.
    EXPECT_EQ(pe->GetFlag() & QD_FLAG_TEMPORARY, 0u);
    EXPECT_EQ(pe->GetColor(), 30);
    auto* tp = static_cast<CQdPointE*>(all["CQdPointE"][1]);
    EXPECT_EQ(QdPoint(tp->m_x, tp->m_y), QdPoint(104, 54));
    EXPECT_NE(tp->GetFlag() & QD_FLAG_TEMPORARY, 0u);
    EXPECT_EQ(tp->GetColor(), 5);
    EXPECT_EQ(tp->GetWidth(), 3);

    auto* leader = static_cast<QdLeader*>(all["QdLeader"][0]);
    EXPECT_EQ(leader->m_ptFirst, QdPoint(100, 50));
    // The second point coincides with the first; only the end point moves away, (8, 8) becoming
    // (108, 58).
    EXPECT_EQ(leader->m_ptSecond, QdPoint(100, 50));
    EXPECT_EQ(leader->m_ptEnd, QdPoint(108, 58));
    EXPECT_EQ(leader->GetColor(), 60);
    // The tenth argument of the call.
    EXPECT_EQ(leader->m_nColor2, 4);
    EXPECT_EQ(std::string(leader->m_arrText[0]), label);
    EXPECT_EQ(std::string(leader->m_strText), label);

    auto* image = static_cast<CQdImage*>(all["CQdImage"][0]);
    // The corner (20, 20) moves to (120, 70), and the picture's 12 by 9 pixels give the far corner
    // (132, 79), one unit per pixel.
    EXPECT_EQ(image->m_rcPlace, QdRect(120, 70, 132, 79));
    EXPECT_EQ(image->GetColor(), 60);
    EXPECT_EQ(std::string(image->m_strFileName), picture);

    // Every stored entity is registered under the ID its call returned.
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(Entity(ids[i]), nullptr) << ids[i];
}

}  // namespace
