// The SVG writer: documents rsvg-convert renders for every kind of drawing, one group per shown
// layer, hidden entities and off layers left out, texts in UTF-8, pictures embedded.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/qdexport.h"
#include "host/qdhost.h"
#include "picture_check.h"
#include "support/gbk.h"

namespace {

std::string WriteSvg(const CQdDataManager& db, const ScratchFolder& folder, const QdExportOptions& opt = {})
{
    const std::string path = folder.File("d.svg");
    EXPECT_EQ(QdExportSvg(db, path.c_str(), opt), 1) << QdExportLastError();
    return ReadWholeFile(path);
}

// Every occurrence of an element's start tag (e.g. "<g "), each up to its closing '>'.
std::vector<std::string> StartTags(const std::string& doc, const std::string& open)
{
    std::vector<std::string> tags;
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at + 1))
        tags.push_back(doc.substr(at, doc.find('>', at) - at + 1));
    return tags;
}

std::string Attr(const std::string& tag, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

// The content of the layer groups labelled label (each from its start tag to its </g>), joined.
std::string Group(const std::string& doc, const std::string& label)
{
    std::string content;
    const std::string key = "inkscape:label=\"" + label + "\"";
    for (size_t at = doc.find(key); at != std::string::npos; at = doc.find(key, at + 1))
        content += doc.substr(at, doc.find("</g>", at) - at);
    return content;
}

size_t Count(const std::string& doc, const std::string& what)
{
    size_t n = 0;
    for (size_t at = doc.find(what); at != std::string::npos; at = doc.find(what, at + 1))
        ++n;
    return n;
}

// rsvg-convert renders what we write for a drawing of every kind, with and without a display,
// on a white and on a transparent background, and the picture it renders is not empty.
TEST(SvgExport, RsvgRendersEveryKindOfDrawing)
{
    CQdDataManager db;
    QdObject* highlightable = BuildEveryKind(db);
    ASSERT_TRUE(highlightable);
    CShow show;
    show.Attach(&db);
    HighlightParam param{};
    param.nColor = QD_COLOR_RGB | 0x123456;
    show.HighLight(highlightable->GetHunit(), 10, &param);

    struct Case {
        const char* name;
        const CShow* show;
        bool white;
        double margin;
    };
    const Case cases[] = {
        {"plain", nullptr, true, 0},
        {"with a display that highlights", &show, true, 0},
        {"transparent, wide margin", nullptr, false, 50},
    };
    ASSERT_EQ(std::size(cases), 3u);
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QdExportOptions opt;
        opt.pShow = c.show;
        opt.bWhiteBackground = c.white;
        opt.dMargin = c.margin;
        const std::string doc = WriteSvg(db, folder, opt);
        for (const char* bad : {"\"nan", " nan", ",nan", "\"inf", " inf", ",inf", "\"-inf", " -inf", ",-inf"})
            EXPECT_EQ(doc.find(bad), std::string::npos) << bad;
        std::string error;
        ASSERT_TRUE(RenderSvg(folder.File("d.svg"), folder.File("d.png"), 800, error)) << error;
        RgbaPicture pic;
        ASSERT_TRUE(ReadPngFile(folder.File("d.png"), pic, error)) << error;
        PixelMap whole;
        whole.view = QdRect(0, 0, pic.width, pic.height);
        whole.width = pic.width;
        whole.height = pic.height;
        EXPECT_GT(InkIn(pic, whole, QdRect(0, 0, pic.width - 1, pic.height - 1)), 1000);
    }
    // The highlighted reference shows up in the highlight colour only with the display.
    QdExportOptions withShow;
    withShow.pShow = &show;
    EXPECT_NE(WriteSvg(db, folder, withShow).find("stroke=\"#123456\""), std::string::npos);
    EXPECT_EQ(WriteSvg(db, folder).find("stroke=\"#123456\""), std::string::npos);
}

// Everything is drawn in the order the PDF and PNG writers draw it (the order the entities
// were added), so consecutive primitives of one layer share a group: a layer's name labels each
// of its groups; ids are the names where they are valid XML names, unique in the document.
TEST(SvgExport, GroupsOfLayersInDrawingOrder)
{
    CQdDataManager db;
    const unsigned int frame = AddTestLayer(db, Gbk(u8"图框").c_str());
    const unsigned int odd = AddTestLayer(db, "A&B <\"x\"> '1'");
    AddTestLayer(db, "picture1");  // the id the first picture's definition has; holds nothing
    const unsigned int pictures = AddTestLayer(db, "p");
    Store(db, MakeLine(0, 0, 10, 0, 1, 0, frame));
    Store(db, MakeLine(0, 1, 10, 1, 1, 0, 1));
    Store(db, MakeLine(0, 2, 10, 2, 1, 0, 1));
    Store(db, MakeLine(0, 3, 10, 3, 1, 0, odd));
    Store(db, MakeLine(0, 4, 10, 4, 1, 0, frame));
    CQdImage img = MakePicture(20, 0, 2, 2, std::vector<std::uint8_t>(16, 128));
    img.SetLayerID(pictures);
    Store(db, img);
    ScratchFolder folder;
    const std::string doc = WriteSvg(db, folder);
    const std::vector<std::string> groups = StartTags(doc, "<g ");
    struct Expected {
        const char* label;
        std::string id;
        size_t lines;
    };
    const Expected expected[] = {
        {u8"图框", u8"图框", 1},
        {u8"图层", u8"图层", 2},
        {"A&amp;B &lt;&quot;x&quot;&gt; &apos;1&apos;", "layer-" + std::to_string(odd), 1},
        {u8"图框", u8"图框.2", 1},
        {"p", "p", 0},
    };
    ASSERT_EQ(groups.size(), std::size(expected)) << doc.substr(0, 3000);
    size_t at = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Attr(groups[i], "inkscape:label"), expected[i].label);
        EXPECT_EQ(Attr(groups[i], "id"), expected[i].id);
        EXPECT_EQ(Attr(groups[i], "inkscape:groupmode"), "layer");
        at = doc.find(groups[i], at);
        ASSERT_NE(at, std::string::npos);
        const std::string content = doc.substr(at, doc.find("</g>", at) - at);
        EXPECT_EQ(Count(content, "<line "), expected[i].lines);
    }
    EXPECT_EQ(Count(doc, "id=\"picture1\""), 1u) << "the picture's definition keeps its id";
    EXPECT_EQ(Count(doc, "<use "), 1u);
}

// What overlaps stacks as in the PNG: an entity added later lies over an earlier one, whatever
// their layers' places in the layer table.
TEST(SvgExport, LaterEntitiesLieOverEarlierOnesOfOtherLayers)
{
    CQdDataManager db;
    const unsigned int frame = AddTestLayer(db, Gbk(u8"图框").c_str());
    Store(db, MakeLine(0, 50, 100, 50, 3, 20, frame));  // green, under
    Store(db, MakeLine(50, 0, 50, 100, 1, 20, 1));      // red, over, on the table's first layer
    Store(db, MakeLine(0, 60, 100, 60, 5, 20, frame));  // blue, over the red
    QdExportOptions opt;
    opt.dMargin = 10;
    for (PictureWriter w : {PictureWriter::Png, PictureWriter::Svg}) {
        SCOPED_TRACE(WriterName(w));
        ScratchFolder folder;
        RgbaPicture pic;
        PixelMap map;
        std::string error;
        ASSERT_TRUE(DrawToPixels(w, db, opt, QdRect(0, 0, 100, 100), folder.Path(), pic, map, error)) << error;
        EXPECT_TRUE(NearColor(ColorAt(pic, map, 50, 50), 0xFF0000, 40)) << std::hex << ColorAt(pic, map, 50, 50);
        EXPECT_TRUE(NearColor(ColorAt(pic, map, 50, 60), 0x0000FF, 40)) << std::hex << ColorAt(pic, map, 50, 60);
    }
}

// Dashes on circles and arcs fall where the PNG writer (cairo) puts them: the path starts at
// the same point and runs the same way round. Points sampled along dashed curves are ink in
// the SVG's rendering where, and only where, they are ink in the PNG.
TEST(SvgExport, DashesOnCirclesAndArcsFallAsInThePng)
{
    CQdDataManager db;
    QdCircle full = MakeArc(50, 50, 37, 0, 360, 1, 5);
    full.m_nFullCircle = 1;
    full.SetStyle(2);
    full.SetLineScale(1.7);
    Store(db, full);
    QdCircle arc = MakeArc(50, 50, 23, 30, 300, 1, 5);
    arc.SetStyle(3);
    arc.SetLineScale(1.3);
    Store(db, arc);
    QdExportOptions opt;
    opt.dMargin = 5;
    RgbaPicture pics[2];
    PixelMap maps[2];
    ScratchFolder folder;
    const PictureWriter writers[2] = {PictureWriter::Png, PictureWriter::Svg};
    for (int k = 0; k < 2; ++k) {
        std::string error;
        ASSERT_TRUE(DrawToPixels(writers[k], db, opt, QdRect(13, 13, 87, 87), folder.Path(), pics[k], maps[k], error))
            << error;
    }
    struct Curve {
        double r, from, to;
    };
    for (const Curve& c : {Curve{37, 0, 360}, Curve{23, 30, 300}}) {
        int agree = 0, inked = 0, samples = 0;
        for (double t = c.from + 0.25; t < c.to; t += 0.5, ++samples) {
            const double x = 50 + c.r * std::cos(t * M_PI / 180), y = 50 + c.r * std::sin(t * M_PI / 180);
            const bool png = !NearColor(ColorAt(pics[0], maps[0], x, y), 0xFFFFFF, 100);
            const bool svg = !NearColor(ColorAt(pics[1], maps[1], x, y), 0xFFFFFF, 100);
            agree += png == svg;
            inked += png;
        }
        SCOPED_TRACE("radius " + std::to_string(c.r));
        EXPECT_GT(inked, samples / 4) << "dashes drawn";
        EXPECT_LT(inked, samples * 9 / 10) << "gaps drawn";
        EXPECT_GE(agree, samples * 95 / 100) << agree << " of " << samples;
    }
}

// What is hidden, on an off layer or on a layer that does not exist is not in the document at
// all; what is shown is in its layer's group, block contents in the reference's.
TEST(SvgExport, LeavesOutHiddenEntitiesAndOffLayers)
{
    CQdDataManager db;
    const unsigned int off = AddTestLayer(db, Gbk(u8"背面").c_str(), true);
    const unsigned int frame = AddTestLayer(db, Gbk(u8"图框").c_str(), false, true);
    const int magenta = 6;  // only what must not be drawn has this colour
    Store(db, MakeLine(0, 0, 50, 0, 1, 5));
    Store(db, MakeLine(0, 10, 50, 10, 3, 5, frame));
    QdLine hidden = MakeLine(0, 20, 50, 20, magenta, 5);
    hidden.SetVisual(0);
    Store(db, hidden);
    Store(db, MakeLine(0, 30, 50, 30, magenta, 5, off));
    Store(db, MakeLine(0, 40, 50, 40, magenta, 5, 77));
    QdSText hiddenText = MakeText(0, 50, Gbk(u8"隐藏").c_str(), 5, 0, magenta);
    hiddenText.SetVisual(0);
    Store(db, hiddenText);
    QdLine inDef = MakeLine(0, 0, 5, 5, 5, 5, off);   // content on the off layer
    QdLine shownInDef = MakeLine(0, 0, 5, 0, 2, 5);
    const std::uint32_t def = AddTestBlock(db, "B", QdPoint(0, 0), {&inDef, &shownInDef});
    Store(db, MakeRef(def, 60, 0));
    QdBlockRef hiddenRef = MakeRef(def, 60, 20);
    hiddenRef.SetVisual(0);
    Store(db, hiddenRef);

    ScratchFolder folder;
    const std::string doc = WriteSvg(db, folder);
    EXPECT_EQ(doc.find("#ff00ff"), std::string::npos);
    EXPECT_EQ(doc.find(u8"隐藏"), std::string::npos);
    EXPECT_EQ(doc.find("#0000ff"), std::string::npos) << "content on an off layer";
    const std::string front = Group(doc, u8"图层");
    const std::string frozen = Group(doc, u8"图框");
    EXPECT_EQ(Count(front, "stroke=\"#ff0000\""), 1u);
    EXPECT_EQ(Count(front, "stroke=\"#ffff00\""), 1u) << "one reference shown, its content in its group";
    EXPECT_EQ(Count(frozen, "stroke=\"#00ff00\""), 1u);
    EXPECT_EQ(Count(doc, "<line "), 3u);
}

// The dash patterns are the DXF writer's linetypes (in drawing units, times the line scale), so
// that a drawing looks alike in a browser and in a CAD program: dashed 6 and gap 3, dash-dot 8,
// 2.5, a dot, 2.5, dotted a dot and 2. A dot is drawn as a very short dash (a dash of length 0
// is left out by some renderers), taken from the gap after it so that the pattern repeats at
// the DXF length.
TEST(SvgExport, DashPatternsAreTheDxfLinetypes)
{
    struct Case {
        int style;
        std::vector<double> dxf;  // the DXF linetype: dash > 0, dot 0, gap < 0
    };
    const Case cases[] = {
        {2, {6, -3}},
        {3, {8, -2.5, 0, -2.5}},
        {4, {0, -2}},
    };
    const double lineScale = 2;
    CQdDataManager db;
    Store(db, MakeLine(0, 0, 100, 0, 1, 3));  // continuous: no dashes
    for (size_t i = 0; i < std::size(cases); ++i) {
        QdLine line = MakeLine(0, 10.0 * (i + 1), 100, 10.0 * (i + 1), 1, 3);
        line.SetStyle(cases[i].style);
        line.SetLineScale(lineScale);
        Store(db, line);
    }
    ScratchFolder folder;
    const std::vector<std::string> lines = StartTags(WriteSvg(db, folder), "<line ");
    ASSERT_EQ(lines.size(), 1 + std::size(cases));
    EXPECT_EQ(Attr(lines[0], "stroke-dasharray"), "");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("line style " + std::to_string(cases[i].style));
        std::vector<double> dashes;
        std::istringstream in(Attr(lines[i + 1], "stroke-dasharray"));
        for (double d; in >> d;)
            dashes.push_back(d);
        const std::vector<double>& dxf = cases[i].dxf;
        ASSERT_EQ(dashes.size(), dxf.size()) << lines[i + 1];
        double period = 0, dxfPeriod = 0;
        for (size_t k = 0; k < dxf.size(); ++k) {
            period += dashes[k];
            dxfPeriod += std::fabs(dxf[k]) * lineScale;
            const bool afterDot = k > 0 && dxf[k - 1] == 0;
            if (dxf[k] == 0) {
                EXPECT_GT(dashes[k], 0) << "a dot at " << k;
                EXPECT_LT(dashes[k], 0.5) << "a dot at " << k;
            } else if (!afterDot) {
                EXPECT_NEAR(dashes[k], std::fabs(dxf[k]) * lineScale, 1e-9) << "element " << k;
            }
        }
        EXPECT_NEAR(period, dxfPeriod, 1e-9);
    }
}

// Texts: GBK becomes UTF-8, XML's special characters are escaped, bytes that are no GBK
// character become U+FFFD and control characters spaces; a text is cut into runs of its
// single-byte and its double-byte characters (a lead byte with a byte after it counts as a
// double-byte character, as the host's box counts it), each at the font size that makes its
// capitals or its ideographs as tall as the height; the document names the font families,
// the one that covers GBK first.
TEST(SvgExport, WritesTextsAsUtf8)
{
    CQdDataManager db;
    Store(db, MakeText(0, 0, Gbk(u8"配电 <A&B> \"'").c_str(), 5, 0, 7));
    Store(db, MakeText(0, 20, "x\x81", 4, 90, 1));
    Store(db, MakeText(0, 40, "a\x01" "b\x81\x20" "c", 3, 0, 1));
    ScratchFolder folder;
    const std::string doc = WriteSvg(db, folder);
    const std::vector<std::string> texts = StartTags(doc, "<text ");
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_NE(doc.find(u8">配电</text>"), std::string::npos);
    EXPECT_NE(doc.find(u8"> &lt;A&amp;B&gt; &quot;&apos;</text>"), std::string::npos);
    EXPECT_NE(doc.find(u8">x\uFFFD</text>"), std::string::npos);
    EXPECT_NE(doc.find(u8">a b</text>"), std::string::npos);
    EXPECT_NE(doc.find(u8">\uFFFD</text>"), std::string::npos);
    EXPECT_NE(doc.find(u8">c</text>"), std::string::npos);
    // Font sizes: a capital is about 0.7 of the em of the fonts, an ideograph about 0.9.
    const double cjk = std::stod(Attr(texts[0], "font-size")), latin = std::stod(Attr(texts[1], "font-size"));
    EXPECT_GT(cjk, 5 / 0.95);
    EXPECT_LT(cjk, 5 / 0.85);
    EXPECT_GT(latin, 5 / 0.78);
    EXPECT_LT(latin, 5 / 0.68);
    EXPECT_NEAR(std::stod(Attr(texts[2], "font-size")), latin * 4 / 5, 1e-6);
    EXPECT_NE(doc.find("font-family=\"Droid Sans Fallback, WenQuanYi Zen Hei, Noto Sans CJK SC,"), std::string::npos);
    std::string error;
    EXPECT_TRUE(RenderSvg(folder.File("d.svg"), folder.File("d.png"), 400, error)) << error;
}

// Pictures are PNG data URIs, each set of pixels (by content) defined once and used wherever it
// is placed.
TEST(SvgExport, EmbedsPicturesOnceAsPng)
{
    CQdDataManager db;
    const std::vector<std::uint8_t> px(4 * 4 * 4, 200);
    CQdImage img = MakePicture(0, 0, 4, 4, px);
    Store(db, img);
    const std::uint32_t def = AddTestBlock(db, "P", QdPoint(0, 0), {&img});
    Store(db, MakeRef(def, 10, 0));
    Store(db, MakeRef(def, 20, 0, 2, 2, 45));
    Store(db, MakePicture(40, 0, 4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 90)));
    // Two more images of the same pixels as the first, each with its own copy of them, and one
    // of the same bytes in another shape.
    Store(db, MakePicture(60, 0, 4, 4, px));
    Store(db, MakePicture(80, 0, 4, 4, px, 30, true));
    Store(db, MakePicture(100, 0, 8, 2, px));
    ScratchFolder folder;
    const std::string doc = WriteSvg(db, folder);
    // A PNG's first bytes in base64.
    EXPECT_EQ(Count(doc, "xlink:href=\"data:image/png;base64,iVBORw0KGgo"), 3u);
    EXPECT_EQ(Count(doc, "<image "), 3u);
    EXPECT_EQ(Count(doc, "<use "), 7u);
    EXPECT_EQ(Count(doc, "<use xlink:href=\"#picture1\""), 5u);
}

}  // namespace
