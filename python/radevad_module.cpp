// The Python extension of RADEVAD: the exported functions under their own names (the raw layer,
// radevad.api), a host database object, the writers, and batch calls that create many entities
// in one call. The Pythonic layer (python/radevad/__init__.py) is written on it.
//
// Strings cross as Python str: the module sets the library's text code page to UTF-8 when it is
// loaded, so the library converts to and from GBK itself and refuses what GBK cannot hold.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <radevad/radevad.h>
#include <radevad/export/qdexport.h>
#include <radevad/platform/textcodec.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// A host drawing database owned by Python. The library detaches a database that is destroyed
// while attached, so dropping the last reference is always safe.
struct Database {
    std::unique_ptr<CQdDataManager> db = std::make_unique<CQdDataManager>();
};

CQdDataManager* DbOf(const py::object& o)
{
    if (o.is_none())
        return nullptr;
    return o.cast<Database&>().db.get();
}

// The rows of a table of numbers: a buffer of doubles (a NumPy array, any array with the buffer
// protocol), or any sequence of sequences. Each row must have exactly `width` numbers.
class Rows {
public:
    Rows(const py::handle& rows, std::size_t width) : m_width(width)
    {
        if (py::isinstance<py::buffer>(rows) && !py::isinstance<py::str>(rows) &&
            !py::isinstance<py::bytes>(rows)) {
            py::buffer_info info = py::reinterpret_borrow<py::buffer>(rows).request();
            if (info.format == py::format_descriptor<double>::format() && info.ndim == 2 &&
                static_cast<std::size_t>(info.shape[1]) == width &&
                info.strides[1] == static_cast<py::ssize_t>(sizeof(double)) &&
                info.strides[0] == static_cast<py::ssize_t>(width * sizeof(double))) {
                m_data = static_cast<const double*>(info.ptr);
                m_count = static_cast<std::size_t>(info.shape[0]);
                m_keep = std::move(info);
                return;
            }
        }
        // Anything else: read it row by row (a NumPy array of another type or layout, lists,
        // tuples, generators are taken by their sequence protocol).
        for (const py::handle row : rows) {
            py::sequence seq = py::reinterpret_borrow<py::sequence>(row);
            if (py::len(seq) != width)
                throw py::value_error("every row must have " + std::to_string(width) + " numbers");
            for (std::size_t i = 0; i < width; ++i)
                m_copy.push_back(seq[i].cast<double>());
        }
        m_data = m_copy.data();
        m_count = m_copy.size() / width;
    }
    std::size_t size() const { return m_count; }
    const double* operator[](std::size_t i) const { return m_data + i * m_width; }

private:
    std::size_t m_width;
    const double* m_data = nullptr;
    std::size_t m_count = 0;
    std::vector<double> m_copy;
    py::buffer_info m_keep;
};

// The number of numbers in each row of rows: the second extent of a 2-D buffer, else the length
// of the first row (0 for no rows).
std::size_t RowWidth(const py::handle& rows)
{
    if (py::isinstance<py::buffer>(rows) && !py::isinstance<py::str>(rows) && !py::isinstance<py::bytes>(rows)) {
        const py::buffer_info info = py::reinterpret_borrow<py::buffer>(rows).request();
        if (info.ndim == 2)
            return static_cast<std::size_t>(info.shape[1]);
    }
    for (const py::handle row : rows)
        return py::len(row);
    return 0;
}

// A flat copy of rows of width numbers each (null and nothing for None).
std::vector<double> Flat(const py::handle& rows, std::size_t width)
{
    std::vector<double> out;
    if (rows.is_none())
        return out;
    const Rows r(rows, width);
    out.reserve(r.size() * width);
    for (std::size_t i = 0; i < r.size(); ++i)
        out.insert(out.end(), r[i], r[i] + width);
    return out;
}

// A sequence or 1-D buffer of numbers (nothing for None).
std::vector<double> Numbers(const py::handle& values)
{
    std::vector<double> out;
    if (values.is_none())
        return out;
    for (const py::handle v : values)
        out.push_back(v.cast<double>());
    return out;
}

const double* OrNull(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

// DrawPolyline from vertices (rows of x, y, or x, y, bulge), bulges (None, or one a vertex,
// winning over the rows' third numbers) and widths (None, or rows of start, end widths).
std::int32_t PolylineFromRows(const py::handle& vertices, const py::handle& bulges, bool closed, double constWidth,
                              const py::handle& widths, int colour, int width, bool hidden)
{
    const std::size_t w = RowWidth(vertices);
    if (w != 2 && w != 3)
        throw py::value_error("vertices: rows of (x, y) or (x, y, bulge)");
    const Rows rows(vertices, w);
    std::vector<double> xy, b = Numbers(bulges);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        xy.insert(xy.end(), rows[i], rows[i] + 2);
        if (w == 3 && bulges.is_none())
            b.push_back(rows[i][2]);
    }
    const std::vector<double> wd = Flat(widths, 2);
    if ((!b.empty() && b.size() != rows.size()) || (!wd.empty() && wd.size() != 2 * rows.size()))
        throw py::value_error("bulges and widths: one for each vertex");
    return DrawPolyline(static_cast<int>(rows.size()), OrNull(xy), OrNull(b), closed, constWidth, OrNull(wd), colour,
                        width, hidden);
}

// DrawSpline from control points (rows of x, y, or None), weights and knots (None or numbers)
// and fit points (rows of x, y, or None).
std::int32_t SplineFromRows(int degree, const py::handle& ctrl, const py::handle& weights, const py::handle& knots,
                            const py::handle& fit, int colour, int width, bool hidden)
{
    const std::vector<double> c = Flat(ctrl, 2), w = Numbers(weights), k = Numbers(knots), f = Flat(fit, 2);
    if (!w.empty() && w.size() * 2 != c.size())
        throw py::value_error("weights: one for each control point");
    return DrawSpline(degree, static_cast<int>(c.size() / 2), OrNull(c), OrNull(w), knots.is_none() ? nullptr : k.data(),
                      static_cast<int>(k.size()), static_cast<int>(f.size() / 2), OrNull(f), colour, width, hidden);
}

// The IDs of a batch as a Python array of 32-bit integers (array.array('i')), so that a million
// IDs are one object, not a million.
py::object IdArray(const std::vector<std::int32_t>& ids)
{
    py::object array = py::module_::import("array").attr("array")("i");
    if (!ids.empty()) {
        py::bytes raw(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof(std::int32_t));
        array.attr("frombytes")(raw);
    }
    return array;
}

// Makes one entity for each row with make(row, index), which returns its ID or 0; stops at the
// first 0, unless captured is true (a block captured with mode 0 takes the entities, which get
// no ID: every row is made and its 0 kept). Returns (the IDs, the index of the row refused or -1).
template <class Make>
py::tuple MakeRows(const Rows& rows, bool captured, Make make)
{
    std::vector<std::int32_t> ids;
    ids.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int32_t id = make(rows[i], i);
        if (id <= 0 && !captured)
            return py::make_tuple(IdArray(ids), static_cast<long long>(i));
        ids.push_back(id);
    }
    return py::make_tuple(IdArray(ids), -1LL);
}

QdExportOptions Options(const py::dict& kw)
{
    QdExportOptions opt;
    for (const auto& item : kw) {
        const std::string key = py::str(item.first);
        if (key == "pixels_per_unit")
            opt.dPixelsPerUnit = item.second.cast<double>();
        else if (key == "margin")
            opt.dMargin = item.second.cast<double>();
        else if (key == "white_background")
            opt.bWhiteBackground = item.second.cast<bool>();
        else if (key == "page") {
            // "A4" to "A0", optionally "-portrait" or "-landscape"; None for no sheet.
            if (item.second.is_none()) {
                opt.ePaper = QdPaperSize::None;
                continue;
            }
            std::string page = py::str(item.second);
            for (char& c : page)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string::size_type dash = page.find('-');
            const std::string size = page.substr(0, dash);
            const std::string orient = dash == std::string::npos ? std::string() : page.substr(dash + 1);
            static const std::pair<const char*, QdPaperSize> kSizes[] = {
                {"A4", QdPaperSize::A4}, {"A3", QdPaperSize::A3}, {"A2", QdPaperSize::A2},
                {"A1", QdPaperSize::A1}, {"A0", QdPaperSize::A0}};
            bool known = false;
            for (const auto& k : kSizes)
                if (size == k.first) {
                    opt.ePaper = k.second;
                    known = true;
                }
            if (!known || (!orient.empty() && orient != "PORTRAIT" && orient != "LANDSCAPE"))
                throw py::value_error("page takes A4 to A0, optionally with -portrait or -landscape");
            opt.eOrientation = orient == "PORTRAIT"    ? QdPaperOrientation::Portrait
                               : orient == "LANDSCAPE" ? QdPaperOrientation::Landscape
                                                       : QdPaperOrientation::Auto;
        } else if (key == "scale")
            opt.dScale = item.second.cast<double>();
        else if (key == "fit" || key == "clip")  // a drawing larger than its sheet: fitted or clipped
            opt.eOverflow = !item.second.cast<bool>() ? opt.eOverflow
                            : key == "fit"            ? QdSheetOverflow::Fit
                                                      : QdSheetOverflow::Clip;
        else if (key == "png_width")
            opt.nPngWidth = item.second.cast<int>();
        else
            throw py::type_error("export() got an unknown option '" + key + "'");
    }
    return opt;
}

}  // namespace

PYBIND11_MODULE(_radevad, m)
{
    m.doc() = "RADEVAD's drawing library: the raw exported functions and the host database";
    SetTextCodePage(65001);

    py::class_<Database>(m, "Database", "A host drawing database (CQdDataManager).")
        .def(py::init<>())
        .def_property_readonly("entity_count", [](const Database& d) { return d.db->GetEntityCount(); })
        .def_property_readonly("block_count", [](const Database& d) { return d.db->GetBlockDefCount(); })
        .def("same", [](const Database& a, const Database& b) { return a.db.get() == b.db.get(); });
    m.def("_live_entities", []() { return QdLiveObjectCount(); },
          "The number of host entities alive in the process (for leak checks).");

    py::class_<tagAttrSet>(m, "tagAttrSet", "Drawing attributes: view, line-style number, layer.")
        .def(py::init([](int view, int lnStl, const std::string& layer) {
                 return new tagAttrSet(view, lnStl, layer.c_str());
             }),
             py::arg("view") = 1, py::arg("lnStl") = 0, py::arg("layer"))
        .def(py::init<>())
        .def_readwrite("nView", &tagAttrSet::nView)
        .def_readwrite("nLnStl", &tagAttrSet::nLnStl)
        // The record keeps its layer name in GBK, as the library does; Python sees str.
        .def_property("strLayer",
                      [](const tagAttrSet& a) {
                          std::string utf8;
                          const char* gbk = a.strLayer;
                          if (!QdGbkToUtf8(gbk, std::strlen(gbk), utf8))
                              throw py::value_error("the layer name is not GBK");
                          return utf8;
                      },
                      [](tagAttrSet& a, const std::string& s) {
                          std::string gbk;
                          if (!QdUtf8ToGbk(s, gbk))
                              throw py::value_error("the layer name holds a character GBK lacks");
                          a.strLayer = CString(gbk.c_str());
                      });

    // --- The raw layer: the exports under their own names ---------------------------------
    py::module_ api = m.def_submodule("api", "The exported functions of the library under their own names.");
    api.def("AttachDrawManager", [](py::object db) { AttachDrawManager(DbOf(db)); }, py::arg("db").none(true));
    api.def("DetachDrawManager", &DetachDrawManager);
    api.def("StartDraw", [](double x, double y, tagAttrSet* attr) { StartDraw(x, y, attr); },
            py::arg("x"), py::arg("y"), py::arg("attr").none(true) = nullptr);
    api.def("StartDraw", [](const std::string& name, tagAttrSet* attr) { StartDraw(name.c_str(), attr); },
            py::arg("pointName"), py::arg("attr").none(true) = nullptr);
    api.def("EndDraw", &EndDraw);
    api.def("AddOrdPt", [](double x, double y, const std::string& name) { AddOrdPt(x, y, name.c_str()); });
    api.def("AddOrdPt", [](double dx, double dy, const std::string& name, const std::string& ref) {
        return AddOrdPt(dx, dy, name.c_str(), ref.c_str());
    });
    api.def("ChangeOrdPt", [](double x, double y, const std::string& name) { return ChangeOrdPt(x, y, name.c_str()); });
    api.def("GetOrdPt", [](const std::string& name) {
        double x = 0, y = 0;
        const int r = GetOrdPt(x, y, name.c_str());
        return py::make_tuple(r, x, y);
    }, "GetOrdPt(name) -> (result, x, y)");
    api.def("DelOrdPt", [](const std::string& name) { return DelOrdPt(name.c_str()); });
    api.def("ClearAllOrdPt", &ClearAllOrdPt);

    api.def("DrawLine", &DrawLine);
    api.def("DrawFrozenLine", [](double x1, double y1, double x2, double y2, int colour, int width, const std::string& layer) {
        return DrawFrozenLine(x1, y1, x2, y2, colour, width, layer.c_str());
    });
    api.def("DrawPointE", &DrawPointE);
    api.def("DrawTempPt", &DrawTempPt);
    api.def("DrawCircle", &DrawCircle);
    api.def("DrawTextA", [](double x, double y, const std::string& text, double h, double angle, int colour) {
        return DrawTextA(x, y, text.c_str(), h, angle, colour);
    });
    api.def("SetWStyleSize", &SetWStyleSize);
    api.def("DrawLeader", [](double x1, double y1, double x2, double y2, int u5, int colour, int u7, int u8, int u9,
                             int colour2, int u11, const std::string& u12, int u13, int u14, const std::string& text,
                             bool u16) {
        return DrawLeader(x1, y1, x2, y2, u5, colour, u7, u8, u9, colour2, u11, u12.c_str(), u13, u14, text.c_str(), u16);
    });
    api.def("DrawImage", [](double x, double y, const std::string& path) { return DrawImage(x, y, path.c_str()); });
    api.def("DrawPolyline", &PolylineFromRows, py::arg("vertices"), py::arg("bulges").none(true), py::arg("closed"),
            py::arg("constWidth"), py::arg("widths").none(true), py::arg("colour"), py::arg("width"), py::arg("hidden"),
            "DrawPolyline(vertices, bulges, closed, constWidth, widths, colour, width, hidden): vertices rows of "
            "(x, y) or (x, y, bulge), widths rows of (start, end) or None");
    api.def("DrawEllipse", &DrawEllipse);
    api.def("DrawSpline", &SplineFromRows, py::arg("degree"), py::arg("ctrl").none(true),
            py::arg("weights").none(true), py::arg("knots").none(true), py::arg("fit").none(true), py::arg("colour"),
            py::arg("width"), py::arg("hidden"),
            "DrawSpline(degree, ctrl, weights, knots, fit, colour, width, hidden): ctrl and fit rows of (x, y) or None");

    api.def("StartDrawBlock", &StartDrawBlock);
    api.def("EndDrawBlock", [](double x, double y, const std::string& name) { return EndDrawBlock(x, y, name.c_str()); });
    api.def("EndDrawBlock", [](const std::string& point, const std::string& name) {
        return EndDrawBlock(point.c_str(), name.c_str());
    });
    api.def("InsertBlockRef", [](double x, double y, const std::string& name) {
        std::int32_t id = 0;
        const int r = InsertBlockRef(x, y, name.c_str(), id);
        return py::make_tuple(r, id);
    }, "InsertBlockRef(x, y, blockName) -> (result, id)");
    api.def("InsertBlockRef", [](const std::string& point, const std::string& name) {
        std::int32_t id = 0;
        const int r = InsertBlockRef(point.c_str(), name.c_str(), id);
        return py::make_tuple(r, id);
    }, "InsertBlockRef(pointName, blockName) -> (result, id)");
    api.def("GetBasePtsID", []() {
        int a = 0, b = 0, c = 0, d = 0;
        GetBasePtsID(a, b, c, d);
        return py::make_tuple(a, b, c, d);
    });

    api.def("MoveTo", py::overload_cast<double, double, std::int32_t>(&MoveTo));
    api.def("MoveTo", [](const std::string& p, std::int32_t id) { return MoveTo(p.c_str(), id); });
    api.def("Rotate", py::overload_cast<double, double, double, std::int32_t>(&Rotate));
    api.def("Rotate", [](double a, const std::string& p, std::int32_t id) { return Rotate(a, p.c_str(), id); });
    api.def("Mirror", py::overload_cast<double, double, double, std::int32_t>(&Mirror));
    api.def("Mirror", [](double a, const std::string& p, std::int32_t id) { return Mirror(a, p.c_str(), id); });
    api.def("Zoom", py::overload_cast<double, double, double, std::int32_t>(&Zoom));
    api.def("Zoom", [](double f, const std::string& p, std::int32_t id) { return Zoom(f, p.c_str(), id); });
    api.def("Scale", py::overload_cast<double, double, double, double, std::int32_t>(&Scale));
    api.def("Scale", [](double sx, double sy, const std::string& p, std::int32_t id) {
        return Scale(sx, sy, p.c_str(), id);
    });

    api.def("ChangeWidth", &ChangeWidth);
    api.def("SetVisual", &SetVisual);
    api.def("ChangeColor", [](std::int32_t id, std::uint32_t colour) { return ChangeColor(id, colour); });
    api.def("SetColor", &SetColor);
    api.def("HighLight", [](std::int32_t id, std::uint32_t colour, bool on) { return HighLight(id, colour, on); });
    api.def("DeleteObject", &DeleteObject);
    api.def("DelObjects", &DelObjects);
    api.def("FetchPointE", [](std::int32_t id) {
        double x = 0, y = 0;
        const int r = FetchPointE(id, x, y);
        return py::make_tuple(r, x, y);
    }, "FetchPointE(id) -> (result, x, y)");
    api.def("GetObjRect", [](std::int32_t id) {
        double minY = 0, maxY = 0, minX = 0, maxX = 0;
        const int r = GetObjRect(minY, maxY, minX, maxX, id);
        return py::make_tuple(r, minY, maxY, minX, maxX);
    }, "GetObjRect(id) -> (result, minY, maxY, minX, maxX)");

    api.def("InitLayer", &InitLayer);
    api.def("ChangeToFrontLayer", &ChangeToFrontLayer);
    api.def("ChangeToBackLayer", &ChangeToBackLayer);
    api.def("CreateFrozenLayer", [](const std::string& name) { return CreateFrozenLayer(name.c_str()); });
    api.def("DeleteFrozenLayer", [](const std::string& name) { return DeleteFrozenLayer(name.c_str()); });

    // File names go to the system as they are: bytes of the file system's encoding (os.fsencode).
    api.def("SaveFile", [](const py::bytes& folder, const py::bytes& name) {
        return SaveFile(std::string(folder).c_str(), std::string(name).c_str());
    });
    api.def("ReadFile", [](const py::bytes& folder, const py::bytes& name) {
        return ReadFile(std::string(folder).c_str(), std::string(name).c_str());
    });
    api.def("ImportDxf", [](const py::bytes& path) { return ImportDxf(std::string(path).c_str()); });
    // ImportDxf's 0 is both "refused" and "a file with no entity": a refusal leaves a new reason.
    m.def("_import_dxf", [](const py::bytes& path) {
        const unsigned long long reasons = QdLastErrorCount();
        const int n = ImportDxf(std::string(path).c_str());
        return py::make_tuple(n, n == 0 && QdLastErrorCount() != reasons);
    });
    api.def("CopyObjects", [](py::object src, py::object dst, int leaders) {
        return CopyObjects(DbOf(src), DbOf(dst), leaders);
    });
    api.def("AdoptObjects", &AdoptObjects);
    api.def("GetObjIDs", [](py::object layer, unsigned int mask, py::object within) {
        CArray<int, int> ids;
        std::string name;
        if (!layer.is_none())
            name = layer.cast<std::string>();
        QdRect rect;
        if (!within.is_none()) {
            auto r = within.cast<std::vector<double>>();
            if (r.size() != 4)
                throw py::value_error("within takes (min_x, min_y, max_x, max_y)");
            rect = QdRect(r[0], r[1], r[2], r[3]);
        }
        const int n = GetObjIDs(ids, layer.is_none() ? nullptr : name.c_str(), mask, within.is_none() ? nullptr : &rect);
        std::vector<std::int32_t> out;
        for (int i = 0; i < ids.GetSize(); ++i)
            out.push_back(ids[i]);
        return py::make_tuple(n, IdArray(out));
    }, py::arg("layerName").none(true), py::arg("kindMask"), py::arg("within").none(true),
       "GetObjIDs(layerName, kindMask, within) -> (count, ids)");
    api.def("SetTextCodePage", &SetTextCodePage);
    api.def("GetLastErrorText", []() { return std::string(GetLastErrorText()); });
    // The kind masks, one for each kind a database stores, from the kind table; their names, in
    // the table's order, for the Pythonic layer's constants (LINES, CIRCLES, ...).
    py::list kindNames;
#define RADEVAD_PY_KIND(kind, cls, base, section, ...)                                      \
    api.attr("RADEVAD_KIND_" #section) = static_cast<unsigned int>(RADEVAD_KIND_##section); \
    kindNames.append(#section);
    QD_STORED_KINDS(RADEVAD_PY_KIND)
#undef RADEVAD_PY_KIND
    m.attr("KIND_NAMES") = py::tuple(kindNames);

    // --- Writers ----------------------------------------------------------------------------
    api.def("QdExportByExtension", [](const Database& d, const py::bytes& path, py::kwargs kw) {
        const QdExportOptions opt = Options(kw);
        return QdExportByExtension(*d.db, std::string(path).c_str(), opt);
    });
    api.def("QdExportKnownFormat", [](const py::bytes& path) { return QdExportKnownFormat(std::string(path).c_str()); });
    api.def("QdExportLastError", []() { return std::string(QdExportLastError()); });

    // --- Batches: many entities in one call -------------------------------------------------
    // Each stops at the first refusal and raises nothing itself: it returns the IDs made so far
    // and the index of the row that failed (-1 when every row was made). The last argument says
    // that a block is captured with mode 0 (MakeRows).
    m.def("_lines", [](py::handle rows, int colour, int width, bool hidden, bool captured) {
        return MakeRows(Rows(rows, 4), captured, [&](const double* p, std::size_t) {
            return DrawLine(p[0], p[1], p[2], p[3], colour, width, hidden);
        });
    });
    m.def("_circles", [](py::handle rows, int colour, int width, bool hidden, bool captured) {
        return MakeRows(Rows(rows, 3), captured, [&](const double* p, std::size_t) {
            return DrawCircle(p[0], p[1], p[2], 0.0, 360.0, colour, width, hidden);
        });
    });
    m.def("_points", [](py::handle rows, int value, double dvalue, int colour, int width, bool hidden, bool captured) {
        return MakeRows(Rows(rows, 2), captured, [&](const double* p, std::size_t) {
            return DrawPointE(p[0], p[1], value, dvalue, colour, width, hidden);
        });
    });
    m.def("_texts", [](py::handle rows, py::sequence texts, double height, double angle, int colour, bool captured) {
        const Rows r(rows, 2);
        if (static_cast<std::size_t>(py::len(texts)) != r.size())
            throw py::value_error("texts: as many strings as positions are needed");
        return MakeRows(r, captured, [&](const double* p, std::size_t i) {
            const std::string text = texts[i].cast<std::string>();
            return DrawTextA(p[0], p[1], text.c_str(), height, angle, colour);
        });
    });
}
