// The Python extension of RADEVAD: the exported functions under their own names (the raw layer,
// radevad.api), a host database object whose methods call the same functions on that database
// with its own drawing context and IDs (session.h), the writers, and batch calls that create
// many entities in one call. The Pythonic layer (python/radevad/__init__.py) is written on the
// database's methods.
//
// Every function that reaches the library or the host takes the module's lock (session.h); no
// Python object is made or let go while it is held, so arguments are converted before it and
// results after it.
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
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "session.h"

namespace py = pybind11;
using radevad_py::Database;
using radevad_py::Lock;

namespace {

// The rows of a table of numbers: a buffer of doubles (a NumPy array, any array with the buffer
// protocol), or any sequence of sequences. Each row must have exactly `width` numbers.
class Rows {
public:
    // Takes one of two paths. A densely packed, row-by-row 2-D buffer of doubles of the right
    // width is read in place, without a copy; anything else goes through the loop below into
    // m_copy. A bad row throws, so a Rows that exists holds whole rows only. width must not be 0,
    // because the row count is found by dividing by it.
    Rows(const py::handle& rows, std::size_t width) : m_width(width)
    {
        // bytes offers the buffer protocol as well, but as raw characters and not as numbers, so
        // the two text types are kept out of this branch.
        if (py::isinstance<py::buffer>(rows) && !py::isinstance<py::str>(rows) &&
            !py::isinstance<py::bytes>(rows)) {
            py::buffer_info info = py::reinterpret_borrow<py::buffer>(rows).request();
            // The strides must be those of packed rows, since operator[] steps by width doubles
            // and knows no other spacing. For width 4 that is 8 bytes from number to number and 32
            // from row to row. A transposed array, a slice with a step or an array of 32-bit
            // floats fails one of these tests and is copied below instead.
            if (info.format == py::format_descriptor<double>::format() && info.ndim == 2 &&
                static_cast<std::size_t>(info.shape[1]) == width &&
                info.strides[1] == static_cast<py::ssize_t>(sizeof(double)) &&
                info.strides[0] == static_cast<py::ssize_t>(width * sizeof(double))) {
                m_data = static_cast<const double*>(info.ptr);
                m_count = static_cast<std::size_t>(info.shape[0]);
                // The view is held as long as this Rows lives: an exporter has to leave its memory
                // in place while a view of it is out, and m_data points straight into that memory.
                // Letting info go at the end of this block would release the view and could leave
                // m_data dangling.
                m_keep = std::move(info);
                return;
            }
        }
        // Anything else: read it row by row (a NumPy array of another type or layout, lists,
        // tuples, generators are taken by their sequence protocol).
        for (const py::handle row : rows) {
            // The borrow checks nothing. An object that is no sequence is found out by the calls
            // that follow, len() or the indexing, which raise Python's own error.
            py::sequence seq = py::reinterpret_borrow<py::sequence>(row);
            if (py::len(seq) != width)
                throw py::value_error("every row must have " + std::to_string(width) + " numbers");
            // cast<double>() takes integers as well as floats and throws for what cannot be read
            // as a number.
            for (std::size_t i = 0; i < width; ++i)
                m_copy.push_back(seq[i].cast<double>());
        }
        // Taken after the loop because push_back may move the vector's storage. The division is
        // exact, as each row gave width numbers: 3 rows of 4 leave 12 numbers, and 12 / 4 is 3.
        // With no rows the count is 0 and m_data may be null.
        m_data = m_copy.data();
        m_count = m_copy.size() / width;
    }
    std::size_t size() const { return m_count; }
    // Points at the m_width numbers of row i inside the shared block: row 2 of width 4 starts at
    // double 8. The index is not checked, so callers stay below size(), and the pointer is good
    // only while this Rows lives.
    const double* operator[](std::size_t i) const { return m_data + i * m_width; }

private:
    std::size_t m_width;
    // Points either into m_copy or into the buffer that m_keep holds, and owns nothing itself.
    // Whoever changes m_copy after construction has to set this again.
    const double* m_data = nullptr;
    std::size_t m_count = 0;
    std::vector<double> m_copy;
    // Empty when the rows were copied. Its destructor releases the Python buffer, so a Rows has to
    // be destroyed by a thread that may touch Python objects.
    py::buffer_info m_keep;
};

// The number of numbers in each row of rows: the second extent of a 2-D buffer, else the length
// of the first row (0 for no rows).
std::size_t RowWidth(const py::handle& rows)
{
    if (py::isinstance<py::buffer>(rows) && !py::isinstance<py::str>(rows) && !py::isinstance<py::bytes>(rows)) {
        const py::buffer_info info = py::reinterpret_borrow<py::buffer>(rows).request();
        // The second extent is known even for an array without rows, so an empty array of shape
        // (0, 2) still reports 2, while an empty list falls through to the 0 at the end.
        if (info.ndim == 2)
            return static_cast<std::size_t>(info.shape[1]);
    }
    // Returns from its first pass: just the first row is measured here, and Rows later checks the
    // others against that width.
    for (const py::handle row : rows)
        return py::len(row);
    return 0;
}

// A flat copy of rows of width numbers each (null and nothing for None).
std::vector<double> Flat(const py::handle& rows, std::size_t width)
{
    // None and a table without rows both come back as an empty vector, which OrNull then turns
    // into a null pointer for the library.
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
    // Works through the iterator protocol, so lists, tuples, generators and 1-D arrays are all
    // read alike, one number at a time.
    for (const py::handle v : values)
        out.push_back(v.cast<double>());
    return out;
}

// Gives the library null for "not supplied" instead of a pointer to nothing. The pointer belongs
// to v, so v has to be a named vector that outlives the call and is not changed in between.
const double* OrNull(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

// DrawPolyline from vertices (rows of x, y, or x, y, bulge), bulges (None, or one a vertex,
// winning over the rows' third numbers) and widths (None, or rows of start, end widths).
std::int32_t PolylineFromRows(const py::handle& vertices, const py::handle& bulges, bool closed, double constWidth,
                              const py::handle& widths, int colour, int width, bool hidden)
{
    // An empty list has width 0 and is refused by the test below, whereas an empty array of shape
    // (0, 2) passes it and reaches DrawPolyline with a count of 0 and null vertices.
    const std::size_t w = RowWidth(vertices);
    if (w != 2 && w != 3)
        throw py::value_error("vertices: rows of (x, y) or (x, y, bulge)");
    const Rows rows(vertices, w);
    std::vector<double> xy, b = Numbers(bulges);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The library wants bare x, y pairs, so a third number is split off here: the row (1, 2,
        // 0.5) adds 1, 2 to xy and, when no bulges were given, 0.5 to b.
        xy.insert(xy.end(), rows[i], rows[i] + 2);
        // Tests the argument for None and not b for emptiness. An empty list passed as bulges
        // therefore also wins over the third numbers, and the library gets null bulges.
        if (w == 3 && bulges.is_none())
            b.push_back(rows[i][2]);
    }
    const std::vector<double> wd = Flat(widths, 2);
    // DrawPolyline is told the number of vertices and nothing about the other two arrays, so a
    // short one would be read past its end. For 5 vertices b must hold 5 numbers and wd 10, or be
    // empty.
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
    // The weights travel without a count of their own, which is why they are measured against the
    // control points here: 4 points are 8 numbers in c and need 4 weights. Knots and fit points
    // are passed with their own counts, so the library can judge those itself.
    if (!w.empty() && w.size() * 2 != c.size())
        throw py::value_error("weights: one for each control point");
    return DrawSpline(degree, static_cast<int>(c.size() / 2), OrNull(c), OrNull(w), knots.is_none() ? nullptr : k.data(),
                      static_cast<int>(k.size()), static_cast<int>(f.size() / 2), OrNull(f), colour, width, hidden);
}

// The IDs of a batch as a Python array of 32-bit integers (array.array('i')), so that a million
// IDs are one object, not a million.
py::object IdArray(const std::vector<std::int32_t>& ids)
{
    // Type 'i' is the C int, which matches std::int32_t on the platforms where int has 32 bits.
    // frombytes copies the raw block in native byte order, so the two element sizes must stay
    // equal or the IDs would be cut in the wrong places.
    py::object array = py::module_::import("array").attr("array")("i");
    if (!ids.empty()) {
        py::bytes raw(reinterpret_cast<const char*>(ids.data()), ids.size() * sizeof(std::int32_t));
        array.attr("frombytes")(raw);
    }
    return array;
}

// What a batch made: the IDs, and the index of the row refused or -1.
struct Made {
    // Holds plain C++ data so that it can be filled while the lock is held. ToPython makes Python
    // objects and is meant for after the lock has gone, which is how the batch methods call it.
    std::vector<std::int32_t> ids;
    long long failed = -1;
    py::tuple ToPython() const { return py::make_tuple(IdArray(ids), failed); }
};

// Makes one entity for each row with make(row, index), which returns its ID or 0, and records
// the IDs as d's; stops at the first 0, unless d's drawing context captures a block in mode 0
// (which takes the entities, giving no ID: every row is made and its 0 kept). Called with the
// lock held.
template <class Make>
Made MakeRows(Database& d, const Rows& rows, Make make)
{
    // Asked once, before the first row. While a mode-0 block is being captured a 0 is the normal
    // answer and says nothing of failure, so the test in the loop has to be switched off for the
    // whole batch.
    const bool captured = radevad_py::CaptureMode(d) == 0;
    Made made;
    made.ids.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int32_t id = make(rows[i], i);
        if (id <= 0 && !captured) {
            // The index is that of the refused row, which is also the number of rows made before
            // it: if the third of 5 rows is refused, ids holds 2 IDs and failed is 2. Nothing is
            // rolled back, and the entities already made stay in the database.
            made.failed = static_cast<long long>(i);
            break;
        }
        d.ids.Add(id);
        // One element is added for each row made, zeros under capture included, so ids[i] belongs
        // to row i.
        made.ids.push_back(id);
    }
    return made;
}

// Runs f with the lock held and d the library's database (attached, with its context).
template <class F>
auto OnDb(Database& d, F f)
{
    // The order matters. The lock comes first because the attached database is shared by the whole
    // module; the old refusal is cleared next, so that a later failure of the library is not
    // explained by it; then d is made current for f. The result of f is returned by value and
    // reaches the caller after the lock is released, so f should return C++ data and leave the
    // conversion to the caller.
    const Lock lock;
    radevad_py::ClearRefusal();
    radevad_py::Activate(d);
    return f();
}

// What a call issues besides what it does: nothing; the new ID it returns; the ID in the second
// place of the tuple it returns; every element of that tuple; IDs for many entities of the
// database (a result other than 0 says some were given).
enum class Issues { None, Result, Second, Every, Many };

// Chooses at compile time which part of a result is an ID, so that a result code is not taken for
// one. d is null when the raw layer is used with nothing attached, and the IDs are then recorded
// nowhere. Called with the lock held, after the library's call has returned.
template <Issues kIssues, class R>
void Record(Database* d, const R& r)
{
    if (!d)
        return;
    if constexpr (kIssues == Issues::Result) {
        d->ids.Add(r);
    } else if constexpr (kIssues == Issues::Second) {
        // The first place of the tuple is the library's result code, the second its output ID.
        d->ids.Add(std::get<1>(r));
    } else if constexpr (kIssues == Issues::Every) {
        // Unpacks the tuple and adds its elements one after another with a fold over the comma
        // operator, whatever their number.
        std::apply([d](auto... id) { (d->ids.Add(id), ...); }, r);
    } else if constexpr (kIssues == Issues::Many) {
        // Such a call returns only a number, not the IDs, so they are taken up afterwards from
        // what the database has registered. A result of 0 saves that pass.
        if (r != 0)
            radevad_py::AdoptRegisteredIds(*d);
    }
}

// Binds fn twice under its name: in the raw layer api, on whatever is attached (the IDs it
// issues become the attached database's), and as a method of Database, which first makes that
// database the library's. kTakes is the index of the argument that names an entity, or -1: the
// method refuses an ID its database was not issued, with R() (0, or a tuple of zeros) and the
// reason kept for LastError.
template <Issues kIssues, int kTakes, class R, class... A, class... Extra>
void Bind(py::module_& api, py::class_<Database>& cls, const char* name, R (*fn)(A...), const Extra&... extra)
{
    // A refusal is reported through the return value, and a void call would give its caller no
    // sign that nothing was done.
    static_assert(kTakes < 0 || !std::is_void<R>::value, "a call that takes an ID has a result");
    // pybind11 converts the arguments before this body runs and the result after it has returned,
    // so the lock covers neither conversion. Binding the same name again adds an overload, and the
    // overloads are tried until one accepts the arguments.
    api.def(name, [fn](A... a) -> R {
        const Lock lock;
        if constexpr (std::is_void<R>::value) {
            fn(a...);
        } else {
            R r = fn(a...);
            // The raw call does not choose a database. It asks which one AttachDrawManager or a
            // method last made current and credits the IDs to that one.
            Record<kIssues>(radevad_py::Attached(), r);
            return r;
        }
    }, extra...);
    cls.def(name, [fn, name](Database& d, A... a) -> R {
        const Lock lock;
        radevad_py::ClearRefusal();
        if constexpr (kTakes >= 0) {
            // kTakes counts fn's own parameters from 0, leaving out the database: for MoveTo(x, y,
            // id) it is 2. A wrong index may still compile, because a double converts silently to
            // std::int32_t, and a coordinate would then be looked up as an ID.
            const std::int32_t id = std::get<kTakes>(std::forward_as_tuple(a...));
            // Looked up before Activate, so a refused call leaves the attached database and its
            // drawing context as they were.
            if (!d.ids.Contains(id)) {
                radevad_py::RefuseId(name, id);
                // Value-initialised: 0 for an int, and each member's own default for a tuple, so
                // GetOrdPt's shape of result would come back as (0, 0.0, 0.0).
                return R();
            }
        }
        radevad_py::Activate(d);
        if constexpr (std::is_void<R>::value) {
            fn(a...);
        } else {
            R r = fn(a...);
            Record<kIssues>(&d, r);
            return r;
        }
    }, extra...);
}

// GetObjIDs' arguments, converted before the lock is taken.
struct IdQuery {
    // Conversion can raise, and it touches Python objects, so it is done here and Run works on C++
    // values alone. One query can then be run by both forms of GetObjIDs.
    IdQuery(const py::object& layer, const py::object& within)
    {
        if (!layer.is_none()) {
            name = layer.cast<std::string>();
            // Kept apart from the text itself so that None, which becomes a null pointer, remains
            // distinct from a name that happens to be empty.
            hasName = true;
        }
        if (!within.is_none()) {
            auto r = within.cast<std::vector<double>>();
            if (r.size() != 4)
                throw py::value_error("within takes (min_x, min_y, max_x, max_y)");
            rect = QdRect(r[0], r[1], r[2], r[3]);
            hasRect = true;
        }
    }
    // With the lock held.
    int Run(unsigned int mask, std::vector<std::int32_t>& out) const
    {
        // The library fills its own array type, whose contents are copied out before it goes. The
        // count is handed on as GetObjIDs returned it and is not worked out from the array.
        CArray<int, int> ids;
        const int n = GetObjIDs(ids, hasName ? name.c_str() : nullptr, mask, hasRect ? &rect : nullptr);
        out.assign(ids.GetData(), ids.GetData() + ids.GetSize());
        return n;
    }
    std::string name;
    bool hasName = false;
    QdRect rect;
    bool hasRect = false;
};

// GBK-converted texts of the record come out as str: in UTF-8 mode GetObjInfo gives UTF-8.
py::str Str(const CString& s) { return py::str(static_cast<const char*>(s), static_cast<std::size_t>(s.GetLength())); }

// Starts from the library's defaults and changes only what the caller named. An unknown key raises
// a TypeError, so a misspelt option is reported and not silently dropped. Reads Python objects
// throughout, so it is called before the lock is taken.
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
            // toupper is defined for values of unsigned char, and a plain char may be negative for
            // bytes beyond ASCII, hence the inner cast.
            for (char& c : page)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // Splits at the first dash: "a3-landscape" gives size "A3" and orient "LANDSCAPE".
            // Without a dash, substr(0, npos) takes the whole text as the size and orient stays
            // empty, which leads to Auto below.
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
            // opt may already hold the new paper size when this throws, which does no harm because
            // opt is dropped with the exception.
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
        else if (key == "dxf_version") {
            // The value is turned into text first, whatever its type, and the library then judges
            // the name and fills in the version.
            if (!QdDxfVersionFromName(py::str(item.second).cast<std::string>().c_str(), opt.eDxfVersion))
                throw py::value_error("dxf_version takes R2000, R2007, R2010, R2013 or R2018");
        } else
            throw py::type_error("export() got an unknown option '" + key + "'");
    }
    return opt;
}

}  // namespace

// Runs once, at import. The classes are registered before the functions that use them, so that
// pybind11 can write their Python names into the signatures it shows in help texts.
PYBIND11_MODULE(_radevad, m)
{
    m.doc() = "RADEVAD's drawing library: the raw exported functions and the host database";
    // 65001 is the Windows number of UTF-8, the encoding in which pybind11 hands a Python str over
    // as std::string. Str relies on it in the other direction, since it decodes what the library
    // returns as UTF-8.
    SetTextCodePage(65001);

    py::class_<Database> cls(m, "Database",
        "A host drawing database (CQdDataManager) with its own drawing context and IDs. Its\n"
        "methods are the library's exports on this database: each attaches it, with its context,\n"
        "and calls the export under the module's lock; an ID it did not issue is refused.");
    cls.def(py::init<>())
        .def_property_readonly("entity_count", [](const Database& d) {
            // Even a plain count takes the lock, as another thread could otherwise be changing the
            // same database. The database is not attached for this, so reading the count does not
            // disturb the current one.
            const Lock lock;
            return d.Db().GetEntityCount();
        })
        .def_property_readonly("block_count", [](const Database& d) {
            const Lock lock;
            return d.Db().GetBlockDefCount();
        })
        .def_property_readonly("closed", [](const Database& d) { return !d.db; })
        .def("same", [](const Database& a, const Database& b) { return &a == &b; })
        .def("attach", [](Database& d) { OnDb(d, [] {}); },
             "Makes this the library's database: attached, with its drawing context.")
        .def("detach", [](Database& d) {
            const Lock lock;
            radevad_py::Deactivate(d);
        }, "Puts this database's drawing context aside and detaches it, if it is the library's.")
        .def("close", [](Database& d) {
            const Lock lock;
            d.Close();
        }, "Detaches, ends the drawing context (an open block with it) and frees the database.")
        .def_property_readonly("capture_mode", [](Database& d) {
            // Asks about this database without making it current, so a caller can look for an open
            // block with no side effect on what is attached.
            const Lock lock;
            return radevad_py::CaptureMode(d);
        }, "The mode of the block this database's drawing context captures, -1 when none is open.")
        .def("owns", [](const Database& d, std::int32_t id) {
            const Lock lock;
            return d.ids.Contains(id);
        },
             "True when the library issued id while this database was attached.");
    m.def("_live_entities", []() {
        const Lock lock;
        return QdLiveObjectCount();
    }, "The number of host entities alive in the process (for leak checks).");
    m.def("_last_error", &radevad_py::LastError,
          "The reason of this thread's last failure: a database's refusal of an ID, else the library's.");

    py::class_<tagAttrSet>(m, "tagAttrSet", "Drawing attributes: view, line-style number, layer.")
        .def(py::init([](int view, int lnStl, const std::string& layer) {
                 // The new object passes to pybind11, which deletes it together with its Python
                 // object. The layer is handed to the library's constructor as it came from
                 // Python, in the text code page, unlike the strLayer setter below, which writes
                 // the field directly and has to convert for itself. layer has no default, so
                 // leaving out the first two means naming it: tagAttrSet(layer="A").
                 const Lock lock;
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
                          // The conversion is strict: a name that is no valid GBK raises an error
                          // here and is not shown with replaced characters.
                          if (!QdGbkToUtf8(gbk, std::strlen(gbk), utf8))
                              throw py::value_error("the layer name is not GBK");
                          return utf8;
                      },
                      [](tagAttrSet& a, const std::string& s) {
                          std::string gbk;
                          // Uses the plain conversion and not the escaping one, so a character
                          // outside GBK is refused and no "\U+XXXX" ends up in a layer name. The
                          // record keeps its old name in that case.
                          if (!QdUtf8ToGbk(s, gbk))
                              throw py::value_error("the layer name holds a character GBK lacks");
                          a.strLayer = CString(gbk.c_str());
                      });

    // The name follows the text code page, as the library's layer calls give and take it.
    py::class_<tagLayerInfo>(m, "tagLayerInfo", "A layer's properties, as GetLayerInfo reads them (docs/api.md).")
        .def(py::init<>())
        .def_property("strName", [](const tagLayerInfo& r) { return Str(r.strName); },
                      [](tagLayerInfo& r, const std::string& name) { r.strName = CString(name.c_str()); })
        .def_readonly("nLayerID", &tagLayerInfo::nLayerID)
        .def_readwrite("nColor", &tagLayerInfo::nColor)
        .def_readwrite("nLineStyle", &tagLayerInfo::nLineStyle)
        .def_readwrite("nWidth", &tagLayerInfo::nWidth)
        .def_readwrite("nFlags", &tagLayerInfo::nFlags);
    py::class_<tagObjInfo>(m, "tagObjInfo", "What GetObjInfo reads of an entity (docs/api.md).")
        .def(py::init<>())
        .def_readonly("nKind", &tagObjInfo::nKind)
        .def_readonly("nFlags", &tagObjInfo::nFlags)
        .def_readonly("nColor", &tagObjInfo::nColor)
        .def_readonly("nWidth", &tagObjInfo::nWidth)
        .def_readonly("bHidden", &tagObjInfo::bHidden)
        .def_readonly("nLayerID", &tagObjInfo::nLayerID)
        .def_readonly("nLineStyle", &tagObjInfo::nLineStyle)
        .def_readonly("nPoints", &tagObjInfo::nPoints)
        .def_property_readonly("aPoints", [](const tagObjInfo& r) {
            // Builds a new list at each access, so changing it does not change the record, and a
            // loop over many points should fetch it once and keep it.
            py::list points;
            for (const QdPoint& p : r.aPoints)
                points.append(py::make_tuple(p.x, p.y));
            return points;
        })
        .def_readonly("dRadius", &tagObjInfo::dRadius)
        .def_readonly("dStartAngle", &tagObjInfo::dStartAngle)
        .def_readonly("dEndAngle", &tagObjInfo::dEndAngle)
        .def_readonly("dHeight", &tagObjInfo::dHeight)
        .def_readonly("dAngle", &tagObjInfo::dAngle)
        .def_readonly("dScaleX", &tagObjInfo::dScaleX)
        .def_readonly("dScaleY", &tagObjInfo::dScaleY)
        .def_readonly("dRotation", &tagObjInfo::dRotation)
        .def_readonly("nValue", &tagObjInfo::nValue)
        .def_readonly("dValue", &tagObjInfo::dValue)
        .def_readonly("nHAlign", &tagObjInfo::nHAlign)
        .def_readonly("nVAlign", &tagObjInfo::nVAlign)
        .def_readonly("nAttach", &tagObjInfo::nAttach)
        .def_readonly("dWidth", &tagObjInfo::dWidth)
        .def_readonly("dLineSpacing", &tagObjInfo::dLineSpacing)
        .def_property_readonly("strLayer", [](const tagObjInfo& r) { return Str(r.strLayer); })
        .def_property_readonly("strText", [](const tagObjInfo& r) { return Str(r.strText); })
        .def_property_readonly("strBlock", [](const tagObjInfo& r) { return Str(r.strBlock); });

    // --- The exports: the raw layer and the database's methods ----------------------------
    py::module_ api = m.def_submodule("api", "The exported functions of the library under their own names.");
    // kNone does not mean that a call returns nothing. Many of these return a result code or
    // values read from the database, which must not be recorded as IDs.
    constexpr Issues kNone = Issues::None;
    constexpr Issues kNew = Issues::Result;
    using Id = std::int32_t;

    api.def("AttachDrawManager", [](Database* d) {
        const Lock lock;
        // None detaches by passing null. NoteAttached has to follow the library's call each time,
        // because the raw functions credit new IDs to the database noted there. Unlike the attach
        // method, this works on the library's attachment alone and does not go through Activate.
        AttachDrawManager(d ? &d->Db() : nullptr);
        radevad_py::NoteAttached(d);
    }, py::arg("db").none(true));
    api.def("DetachDrawManager", []() {
        const Lock lock;
        DetachDrawManager();
        // Without this the raw layer would go on crediting IDs to a database that is no longer
        // attached.
        radevad_py::NoteAttached(nullptr);
    });

    // The unary plus turns the lambda into a plain function pointer, from which Bind can deduce R
    // and A...; a lambda passed as it is would not match its parameter.
    Bind<kNone, -1>(api, cls, "StartDraw", +[](double x, double y, tagAttrSet* attr) { StartDraw(x, y, attr); },
                    py::arg("x"), py::arg("y"), py::arg("attr").none(true) = nullptr);
    // Told apart from the overload above by type: a str does not convert to a double, so pybind11
    // passes on to this one.
    Bind<kNone, -1>(api, cls, "StartDraw", +[](const std::string& name, tagAttrSet* attr) { StartDraw(name.c_str(), attr); },
                    py::arg("pointName"), py::arg("attr").none(true) = nullptr);
    Bind<kNone, -1>(api, cls, "EndDraw", &EndDraw);
    Bind<kNone, -1>(api, cls, "AddOrdPt", +[](double x, double y, const std::string& name) { AddOrdPt(x, y, name.c_str()); });
    Bind<kNone, -1>(api, cls, "AddOrdPt", +[](double dx, double dy, const std::string& name, const std::string& ref) {
        return AddOrdPt(dx, dy, name.c_str(), ref.c_str());
    });
    Bind<kNone, -1>(api, cls, "ChangeOrdPt", +[](double x, double y, const std::string& name) {
        return ChangeOrdPt(x, y, name.c_str());
    });
    Bind<kNone, -1>(api, cls, "GetOrdPt", +[](const std::string& name) {
        // Output arguments start at 0, so the tuple holds defined numbers even when the call fails
        // and writes nothing. The other calls that return values in a tuple do the same.
        double x = 0, y = 0;
        const int r = GetOrdPt(x, y, name.c_str());
        return std::make_tuple(r, x, y);
    }, "GetOrdPt(name) -> (result, x, y)");
    Bind<kNone, -1>(api, cls, "DelOrdPt", +[](const std::string& name) { return DelOrdPt(name.c_str()); });
    Bind<kNone, -1>(api, cls, "ClearAllOrdPt", &ClearAllOrdPt);

    Bind<kNew, -1>(api, cls, "DrawLine", &DrawLine);
    Bind<kNew, -1>(api, cls, "DrawFrozenLine", +[](double x1, double y1, double x2, double y2, int colour, int width,
                                                   const std::string& layer) {
        return DrawFrozenLine(x1, y1, x2, y2, colour, width, layer.c_str());
    });
    Bind<kNew, -1>(api, cls, "DrawPointE", &DrawPointE);
    Bind<kNew, -1>(api, cls, "DrawTempPt", &DrawTempPt);
    Bind<kNew, -1>(api, cls, "DrawCircle", &DrawCircle);
    Bind<kNew, -1>(api, cls, "DrawTextA", +[](double x, double y, const std::string& text, double h, double angle, int colour) {
        return DrawTextA(x, y, text.c_str(), h, angle, colour);
    });
    // Ten arguments against the six of the overload above, so the number given decides between
    // them.
    Bind<kNew, -1>(api, cls, "DrawTextA", +[](double x, double y, const std::string& text, double h, double angle,
                                              int colour, int hAlign, int vAlign, double x2, double y2) {
        return DrawTextA(x, y, text.c_str(), h, angle, colour, hAlign, vAlign, x2, y2);
    });
    Bind<kNew, -1>(api, cls, "DrawMText", +[](double x, double y, const std::string& text, double h, double width,
                                              int attachment, double angle, int colour, bool hidden) {
        return DrawMText(x, y, text.c_str(), h, width, attachment, angle, colour, hidden);
    });
    Bind<kNone, -1>(api, cls, "SetWStyleSize", &SetWStyleSize);
    Bind<kNew, -1>(api, cls, "DrawLeader", +[](double x1, double y1, double x2, double y2, int u5, int colour, int u7,
                                               int u8, int u9, int colour2, int u11, const std::string& u12, int u13,
                                               int u14, const std::string& text, bool u16) {
        return DrawLeader(x1, y1, x2, y2, u5, colour, u7, u8, u9, colour2, u11, u12.c_str(), u13, u14, text.c_str(), u16);
    });
    Bind<kNew, -1>(api, cls, "DrawImage", +[](double x, double y, const std::string& path) {
        return DrawImage(x, y, path.c_str());
    });
    // The loops' vertices as one list of x, y pairs, their bulges (one a vertex, or none) and the
    // number of vertices of each loop; lists that disagree are refused before the library reads.
    Bind<kNew, -1>(api, cls, "DrawHatch", +[](const std::vector<double>& xy, const std::vector<double>& bulges,
                                              const std::vector<int>& sizes, const std::string& pattern, double scale,
                                              double angle, int colour, bool hidden) {
        // Counts the vertices that the loops claim, so that the arrays can be checked before the
        // library walks them: sizes of 4 and 3 make 7 vertices, which need 14 numbers in xy and 7
        // bulges or none. A negative size counts as 0 here and cannot lower the total to hide a
        // missing vertex.
        std::size_t total = 0;
        for (int n : sizes)
            total += n > 0 ? static_cast<std::size_t>(n) : 0;
        // Thrown with the lock held. The exception is a C++ object that pybind11 turns into a
        // Python one after unwinding, by which time the lock is released.
        if (xy.size() != 2 * total || (!bulges.empty() && bulges.size() != total))
            throw py::value_error("DrawHatch: xy needs 2 numbers and bulges none or 1 for each vertex of the loops");
        return DrawHatch(xy.data(), bulges.empty() ? nullptr : bulges.data(), sizes.data(),
                         static_cast<int>(sizes.size()), pattern.c_str(), scale, angle, colour, hidden);
    });
    // SetDimStyle(name, tagDimStyle) takes the record's fields in its order.
    Bind<kNone, -1>(api, cls, "SetDimStyle", +[](const std::string& name, double arrowSize, int arrowKind,
                                                 double textHeight, double textGap, double extOffset,
                                                 double extExtension, int decimals, const std::string& suffix,
                                                 double measureScale) {
        tagDimStyle s;
        s.dArrowSize = arrowSize;
        s.nArrowKind = arrowKind;
        s.dTextHeight = textHeight;
        s.dTextGap = textGap;
        s.dExtOffset = extOffset;
        s.dExtExtension = extExtension;
        s.nDecimals = decimals;
        s.strSuffix = suffix.c_str();
        s.dMeasureScale = measureScale;
        return SetDimStyle(name.c_str(), s);
    });
    Bind<kNone, -1>(api, cls, "SetDimStyle", +[](const std::string& name) { return SetDimStyle(name.c_str()); });
    Bind<kNew, -1>(api, cls, "DrawDimLinear", +[](double x1, double y1, double x2, double y2, double lx, double ly,
                                                  double angle, const std::string& text, int colour, int width,
                                                  bool hidden) {
        return DrawDimLinear(x1, y1, x2, y2, lx, ly, angle, text.c_str(), colour, width, hidden);
    });
    Bind<kNew, -1>(api, cls, "DrawDimAligned", +[](double x1, double y1, double x2, double y2, double lx, double ly,
                                                   const std::string& text, int colour, int width, bool hidden) {
        return DrawDimAligned(x1, y1, x2, y2, lx, ly, text.c_str(), colour, width, hidden);
    });
    Bind<kNew, -1>(api, cls, "DrawDimRadius", +[](double cx, double cy, double x, double y, const std::string& text,
                                                  int colour, int width, bool hidden) {
        return DrawDimRadius(cx, cy, x, y, text.c_str(), colour, width, hidden);
    });
    Bind<kNew, -1>(api, cls, "DrawDimDiameter", +[](double cx, double cy, double x, double y, const std::string& text,
                                                    int colour, int width, bool hidden) {
        return DrawDimDiameter(cx, cy, x, y, text.c_str(), colour, width, hidden);
    });
    Bind<kNew, -1>(api, cls, "DrawDimAngular", +[](double x1, double y1, double x2, double y2, double x3, double y3,
                                                   double x4, double y4, double ax, double ay, const std::string& text,
                                                   int colour, int width, bool hidden) {
        return DrawDimAngular(x1, y1, x2, y2, x3, y3, x4, y4, ax, ay, text.c_str(), colour, width, hidden);
    });
    // Takes the angle's vertex and one point on each side, 12 arguments in all, where the overload
    // above takes two points on each of two lines and has 14.
    Bind<kNew, -1>(api, cls, "DrawDimAngular", +[](double vx, double vy, double x1, double y1, double x2, double y2,
                                                   double ax, double ay, const std::string& text, int colour,
                                                   int width, bool hidden) {
        return DrawDimAngular(vx, vy, x1, y1, x2, y2, ax, ay, text.c_str(), colour, width, hidden);
    });
    Bind<kNew, -1>(api, cls, "DrawPolyline", &PolylineFromRows, py::arg("vertices"), py::arg("bulges").none(true),
                   py::arg("closed"), py::arg("constWidth"), py::arg("widths").none(true), py::arg("colour"),
                   py::arg("width"), py::arg("hidden"),
                   "DrawPolyline(vertices, bulges, closed, constWidth, widths, colour, width, hidden): vertices rows of "
                   "(x, y) or (x, y, bulge), widths rows of (start, end) or None");
    Bind<kNew, -1>(api, cls, "DrawEllipse", &DrawEllipse);
    Bind<kNew, -1>(api, cls, "DrawSpline", &SplineFromRows, py::arg("degree"), py::arg("ctrl").none(true),
                   py::arg("weights").none(true), py::arg("knots").none(true), py::arg("fit").none(true),
                   py::arg("colour"), py::arg("width"), py::arg("hidden"),
                   "DrawSpline(degree, ctrl, weights, knots, fit, colour, width, hidden): ctrl and fit rows of (x, y) or "
                   "None");

    Bind<kNone, -1>(api, cls, "StartDrawBlock", &StartDrawBlock);
    Bind<kNone, -1>(api, cls, "EndDrawBlock", +[](double x, double y, const std::string& name) {
        return EndDrawBlock(x, y, name.c_str());
    });
    Bind<kNone, -1>(api, cls, "EndDrawBlock", +[](const std::string& point, const std::string& name) {
        return EndDrawBlock(point.c_str(), name.c_str());
    });
    // The library returns a result code and writes the ID through its last argument; both go back
    // to Python. Issues::Second has the ID recorded and leaves the code alone.
    Bind<Issues::Second, -1>(api, cls, "InsertBlockRef", +[](double x, double y, const std::string& name) {
        Id id = 0;
        const int r = InsertBlockRef(x, y, name.c_str(), id);
        return std::make_tuple(r, id);
    }, "InsertBlockRef(x, y, blockName) -> (result, id)");
    Bind<Issues::Second, -1>(api, cls, "InsertBlockRef", +[](const std::string& point, const std::string& name) {
        Id id = 0;
        const int r = InsertBlockRef(point.c_str(), name.c_str(), id);
        return std::make_tuple(r, id);
    }, "InsertBlockRef(pointName, blockName) -> (result, id)");
    Bind<Issues::Second, -1>(api, cls, "InsertBlockRef", +[](double x, double y, const std::string& name,
                                                             const std::vector<std::string>& tags,
                                                             const std::vector<std::string>& values) {
        // The library gets one count for both arrays, so lists of different length would make it
        // read past the end of the shorter one.
        if (tags.size() != values.size())
            throw py::value_error("InsertBlockRef: as many values as tags are needed");
        // These hold pointers into the strings of tags and values, which live until the call
        // returns, so the texts themselves are not copied here.
        std::vector<const char*> t, v;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            t.push_back(tags[i].c_str());
            v.push_back(values[i].c_str());
        }
        Id id = 0;
        const int r = InsertBlockRef(x, y, name.c_str(), t.data(), v.data(), static_cast<int>(t.size()), id);
        return std::make_tuple(r, id);
    }, "InsertBlockRef(x, y, blockName, tags, values) -> (result, id)");
    Bind<kNone, -1>(api, cls, "DefineAttribute", +[](double x, double y, const std::string& tag, const std::string& prompt,
                                                     const std::string& value, double height, int hAlign, int vAlign,
                                                     int flags) {
        return DefineAttribute(x, y, tag.c_str(), prompt.c_str(), value.c_str(), height, hAlign, vAlign, flags);
    });
    Bind<kNone, 0>(api, cls, "SetAttribute", +[](Id id, const std::string& tag, const std::string& value) {
        return SetAttribute(id, tag.c_str(), value.c_str());
    });
    Bind<kNone, 0>(api, cls, "GetAttribute", +[](Id id, const std::string& tag) {
        CString value;
        const int r = GetAttribute(id, tag.c_str(), value);
        return std::make_tuple(r, Str(value));
    }, "GetAttribute(id, tag) -> (result, value)");
    // All four numbers are IDs and there is no result code among them, so each is recorded and can
    // then be passed to the database's other methods.
    Bind<Issues::Every, -1>(api, cls, "GetBasePtsID", +[]() {
        int a = 0, b = 0, c = 0, d = 0;
        GetBasePtsID(a, b, c, d);
        return std::make_tuple(a, b, c, d);
    });

    // From here on the first template number matters: it is the position of id in each overload,
    // which moves when a point's name takes the place of its two coordinates. MoveTo has 2 with
    // coordinates and 1 with a name.
    Bind<kNone, 2>(api, cls, "MoveTo", py::overload_cast<double, double, Id>(&MoveTo));
    Bind<kNone, 1>(api, cls, "MoveTo", +[](const std::string& p, Id id) { return MoveTo(p.c_str(), id); });
    Bind<kNone, 3>(api, cls, "Rotate", py::overload_cast<double, double, double, Id>(&Rotate));
    Bind<kNone, 2>(api, cls, "Rotate", +[](double a, const std::string& p, Id id) { return Rotate(a, p.c_str(), id); });
    Bind<kNone, 3>(api, cls, "Mirror", py::overload_cast<double, double, double, Id>(&Mirror));
    Bind<kNone, 2>(api, cls, "Mirror", +[](double a, const std::string& p, Id id) { return Mirror(a, p.c_str(), id); });
    Bind<kNone, 3>(api, cls, "Zoom", py::overload_cast<double, double, double, Id>(&Zoom));
    Bind<kNone, 2>(api, cls, "Zoom", +[](double f, const std::string& p, Id id) { return Zoom(f, p.c_str(), id); });
    Bind<kNone, 4>(api, cls, "Scale", py::overload_cast<double, double, double, double, Id>(&Scale));
    Bind<kNone, 3>(api, cls, "Scale", +[](double sx, double sy, const std::string& p, Id id) {
        return Scale(sx, sy, p.c_str(), id);
    });

    Bind<kNone, 0>(api, cls, "ChangeWidth", &ChangeWidth);
    Bind<kNone, 0>(api, cls, "SetVisual", &SetVisual);
    Bind<kNone, 0>(api, cls, "ChangeColor", +[](Id id, std::uint32_t colour) { return ChangeColor(id, colour); });
    Bind<kNone, 0>(api, cls, "SetColor", &SetColor);
    Bind<kNone, 0>(api, cls, "HighLight", +[](Id id, std::uint32_t colour, bool on) { return HighLight(id, colour, on); });
    // Bind does not take the ID out of the database's set after the call, so a second deletion
    // passes the ownership check and it is the library that answers it.
    Bind<kNone, 0>(api, cls, "DeleteObject", &DeleteObject);
    Bind<kNone, -1>(api, cls, "DelObjects", &DelObjects);
    Bind<kNone, 0>(api, cls, "FetchPointE", +[](Id id) {
        double x = 0, y = 0;
        const int r = FetchPointE(id, x, y);
        return std::make_tuple(r, x, y);
    }, "FetchPointE(id) -> (result, x, y)");
    Bind<kNone, 0>(api, cls, "GetObjRect", +[](Id id) {
        // Mind the order: the Y range comes before the X range, while GetObjIDs takes its
        // rectangle as min_x, min_y, max_x, max_y. A result of (r, 0, 5, 10, 20) has to be passed
        // on there as (10, 0, 20, 5).
        double minY = 0, maxY = 0, minX = 0, maxX = 0;
        const int r = GetObjRect(minY, maxY, minX, maxX, id);
        return std::make_tuple(r, minY, maxY, minX, maxX);
    }, "GetObjRect(id) -> (result, minY, maxY, minX, maxX)");
    Bind<kNone, 0>(api, cls, "GetObjInfo", +[](Id id) {
        // The record is filled once and handed over by value, so it is a snapshot that does not
        // follow later changes to the entity.
        tagObjInfo info;
        const int r = GetObjInfo(id, info);
        return std::make_tuple(r, info);
    }, "GetObjInfo(id) -> (result, tagObjInfo)");

    Bind<kNone, -1>(api, cls, "InitLayer", &InitLayer);
    Bind<kNone, -1>(api, cls, "ChangeToFrontLayer", &ChangeToFrontLayer);
    Bind<kNone, -1>(api, cls, "ChangeToBackLayer", &ChangeToBackLayer);
    Bind<kNone, -1>(api, cls, "CreateFrozenLayer", +[](const std::string& name) { return CreateFrozenLayer(name.c_str()); });
    Bind<kNone, -1>(api, cls, "DeleteFrozenLayer", +[](const std::string& name) { return DeleteFrozenLayer(name.c_str()); });
    Bind<kNone, -1>(api, cls, "CreateLayer", +[](const std::string& name, int colour, int lineStyle, int width,
                                                 unsigned int flags) {
        return CreateLayer(name.c_str(), colour, lineStyle, width, flags);
    }, py::arg("name"), py::arg("color") = -1, py::arg("lineStyle") = -1, py::arg("width") = -1, py::arg("flags") = 0u);
    Bind<kNone, -1>(api, cls, "GetLayerInfo", +[](const std::string& name) {
        tagLayerInfo info;
        const int r = GetLayerInfo(name.c_str(), info);
        return std::make_tuple(r, info);
    }, "GetLayerInfo(name) -> (result, tagLayerInfo)");
    Bind<kNone, -1>(api, cls, "SetLayerInfo", +[](const std::string& name, const tagLayerInfo& info) {
        return SetLayerInfo(name.c_str(), info);
    });
    Bind<kNone, -1>(api, cls, "GetLayerNames", +[]() {
        CStringArray names;
        const int n = GetLayerNames(names);
        // Copied into standard strings, which pybind11 makes into a Python list of str once the
        // lock has been released.
        std::vector<std::string> out;
        for (int i = 0; i < names.GetSize(); ++i)
            out.push_back(names.GetAt(i).str());
        return std::make_tuple(n, out);
    }, "GetLayerNames() -> (count, names)");
    Bind<kNone, -1>(api, cls, "ImportDxfBlock", +[](const py::bytes& path, const std::string& name) {
        return ImportDxfBlock(std::string(path).c_str(), name.c_str());
    });

    // File names go to the system as they are: bytes of the file system's encoding (os.fsencode).
    Bind<kNone, -1>(api, cls, "SaveFile", +[](const py::bytes& folder, const py::bytes& name) {
        return SaveFile(std::string(folder).c_str(), std::string(name).c_str());
    });
    Bind<kNone, -1>(api, cls, "ReadFile", +[](const py::bytes& folder, const py::bytes& name) {
        return ReadFile(std::string(folder).c_str(), std::string(name).c_str());
    });
    // ImportDxf and AdoptObjects return a number and no IDs, hence Issues::Many.
    Bind<Issues::Many, -1>(api, cls, "ImportDxf", +[](const py::bytes& path) { return ImportDxf(std::string(path).c_str()); });
    Bind<Issues::Many, -1>(api, cls, "AdoptObjects", &AdoptObjects);
    // ImportDxf's 0 is both "refused" and "a file with no entity": a refusal leaves a new reason.
    cls.def("_import_dxf", [](Database& d, const py::bytes& path) {
        const std::string file(path);
        return OnDb(d, [&] {
            // The number of reasons is read before and after the import under one lock, and a rise
            // tells the two zeros apart. If it stands at 3 and the file is merely empty, it stays
            // 3 and the result is (0, False); if the file is refused it becomes 4 and the result
            // is (0, True).
            const unsigned long long reasons = QdLastErrorCount();
            const int n = ImportDxf(file.c_str());
            if (n > 0)
                radevad_py::AdoptRegisteredIds(d);
            return std::make_pair(n, n == 0 && QdLastErrorCount() != reasons);
        });
    });
    // Works on the two databases named and not on the attached one, and records no IDs. None for
    // either side reaches the library as null.
    api.def("CopyObjects", [](Database* src, Database* dst, int leaders) {
        const Lock lock;
        return CopyObjects(src ? &src->Db() : nullptr, dst ? &dst->Db() : nullptr, leaders);
    }, py::arg("source").none(true), py::arg("destination").none(true), py::arg("leaders"));
    // The method belongs to the destination, which is the one made current. The source is only
    // pointed to, and its drawing context is not brought in.
    cls.def("CopyObjectsFrom", [](Database& dst, Database& src, int leaders) {
        return OnDb(dst, [&] { return CopyObjects(&src.Db(), &dst.Db(), leaders); });
    }, "CopyObjectsFrom(source, leaders): CopyObjects(source, this database, leaders) with this "
       "database's drawing context");

    const char* idsDoc = "GetObjIDs(layerName, kindMask, within) -> (count, ids)";
    api.def("GetObjIDs", [](const py::object& layer, unsigned int mask, const py::object& within) {
        // Built outside the lock, since it reads Python objects and may raise.
        const IdQuery query(layer, within);
        std::vector<std::int32_t> ids;
        int n = 0;
        {
            // The inner block ends the lock before IdArray below makes Python objects. Folding the
            // two steps into one would create them while the lock is held.
            const Lock lock;
            n = query.Run(mask, ids);
        }
        return py::make_tuple(n, IdArray(ids));
    }, py::arg("layerName").none(true), py::arg("kindMask"), py::arg("within").none(true), idsDoc);
    cls.def("GetObjIDs", [](Database& d, const py::object& layer, unsigned int mask, const py::object& within) {
        const IdQuery query(layer, within);
        std::vector<std::int32_t> ids;
        const int n = OnDb(d, [&] { return query.Run(mask, ids); });
        return py::make_tuple(n, IdArray(ids));
    }, py::arg("layerName").none(true), py::arg("kindMask"), py::arg("within").none(true), idsDoc);

    api.def("SetTextCodePage", [](int codePage) {
        // Offered in the raw layer alone, because the setting is the library's and not one
        // database's. Changing it alters how text is read in later calls of every database, and
        // Str would still decode the answers as UTF-8.
        const Lock lock;
        return SetTextCodePage(codePage);
    });
    // Gives the library's own reason and knows nothing of IDs refused by a Database method;
    // _last_error covers both. The text is copied into a std::string before it is turned into a
    // str.
    api.def("GetLastErrorText", []() { return std::string(GetLastErrorText()); });
    // The kind masks, one for each kind a database stores, from the kind table; their names, in
    // the table's order, for the Pythonic layer's constants (LINES, CIRCLES, ...).
    py::list kindNames;
// Expanded once for each row of the kind table. A kind added to the table gets its constant and
// its place in KIND_NAMES with no change here, provided that its RADEVAD_KIND_ constant exists.
#define RADEVAD_PY_KIND(kind, cls, base, section, ...)                                      \
    api.attr("RADEVAD_KIND_" #section) = static_cast<unsigned int>(RADEVAD_KIND_##section); \
    kindNames.append(#section);
    QD_STORED_KINDS(RADEVAD_PY_KIND)
#undef RADEVAD_PY_KIND
    m.attr("KIND_NAMES") = py::tuple(kindNames);
    // These are listed by hand, unlike the kind masks above, so a new constant in the library
    // needs a line here too. The casts give Python plain integers whatever type the constants have
    // in C++.
    api.attr("RADEVAD_OBJ_LINE") = static_cast<int>(RADEVAD_OBJ_LINE);
    api.attr("RADEVAD_OBJ_CIRCLE") = static_cast<int>(RADEVAD_OBJ_CIRCLE);
    api.attr("RADEVAD_OBJ_TEXT") = static_cast<int>(RADEVAD_OBJ_TEXT);
    api.attr("RADEVAD_OBJ_POINT") = static_cast<int>(RADEVAD_OBJ_POINT);
    api.attr("RADEVAD_OBJ_TEMPPOINT") = static_cast<int>(RADEVAD_OBJ_TEMPPOINT);
    api.attr("RADEVAD_OBJ_LEADER") = static_cast<int>(RADEVAD_OBJ_LEADER);
    api.attr("RADEVAD_OBJ_SYMBOL") = static_cast<int>(RADEVAD_OBJ_SYMBOL);
    api.attr("RADEVAD_OBJ_IMAGE") = static_cast<int>(RADEVAD_OBJ_IMAGE);
    api.attr("RADEVAD_OBJ_BLOCKREF") = static_cast<int>(RADEVAD_OBJ_BLOCKREF);
    api.attr("RADEVAD_OBJ_HATCH") = static_cast<int>(RADEVAD_OBJ_HATCH);
    api.attr("RADEVAD_OBJ_MTEXT") = static_cast<int>(RADEVAD_OBJ_MTEXT);
    api.attr("RADEVAD_OBJ_DIMENSION") = static_cast<int>(RADEVAD_OBJ_DIMENSION);
    api.attr("RADEVAD_OBJ_POLYLINE") = static_cast<int>(RADEVAD_OBJ_POLYLINE);
    api.attr("RADEVAD_OBJ_ELLIPSE") = static_cast<int>(RADEVAD_OBJ_ELLIPSE);
    api.attr("RADEVAD_OBJ_SPLINE") = static_cast<int>(RADEVAD_OBJ_SPLINE);
    // The flags are passed as unsigned, so that they reach Python as non-negative integers and
    // combine with | as expected.
    api.attr("RADEVAD_OBJ_FROZEN") = static_cast<unsigned int>(RADEVAD_OBJ_FROZEN);
    api.attr("RADEVAD_OBJ_FULLCIRCLE") = static_cast<unsigned int>(RADEVAD_OBJ_FULLCIRCLE);
    api.attr("RADEVAD_OBJ_MIRRORED") = static_cast<unsigned int>(RADEVAD_OBJ_MIRRORED);
    api.attr("RADEVAD_OBJ_SOLID") = static_cast<unsigned int>(RADEVAD_OBJ_SOLID);
    api.attr("RADEVAD_OBJ_CLOSED") = static_cast<unsigned int>(RADEVAD_OBJ_CLOSED);
    api.attr("RADEVAD_LAYER_OFF") = static_cast<unsigned int>(RADEVAD_LAYER_OFF);
    api.attr("RADEVAD_LAYER_FROZEN") = static_cast<unsigned int>(RADEVAD_LAYER_FROZEN);
    api.attr("RADEVAD_LAYER_LOCKED") = static_cast<unsigned int>(RADEVAD_LAYER_LOCKED);
    api.attr("RADEVAD_LAYER_NOPLOT") = static_cast<unsigned int>(RADEVAD_LAYER_NOPLOT);

    // --- Writers ----------------------------------------------------------------------------
    api.def("QdExportByExtension", [](const Database& d, const py::bytes& path, py::kwargs kw) {
        // Read first because it handles Python objects and may raise: a wrong option then stops
        // the call before the lock is taken or the writer is started.
        const QdExportOptions opt = Options(kw);
        const std::string file(path);
        const Lock lock;
        // Exports the database it is given, whichever is attached, and leaves the attachment
        // alone.
        return QdExportByExtension(d.Db(), file.c_str(), opt);
    });
    api.def("QdExportKnownFormat", [](const py::bytes& path) { return QdExportKnownFormat(std::string(path).c_str()); });
    api.def("QdExportLastError", []() { return std::string(QdExportLastError()); });

    // --- Batches: many entities in one call -------------------------------------------------
    // Each stops at the first refusal and raises nothing itself: it returns the IDs made so far
    // and the index of the row that failed (-1 when every row was made; inside a mode-0 block
    // every row is made, MakeRows). The rows are read before the lock.
    cls.def("_lines", [](Database& d, py::handle rows, int colour, int width, bool hidden) {
        // Declared outside OnDb, so the rows are read before the lock is taken and a Python buffer
        // is let go after it is released. ToPython is called on what OnDb returns, which also puts
        // the making of the ID array after the lock. The other batches follow the same pattern.
        const Rows r(rows, 4);
        return OnDb(d, [&] {
            return MakeRows(d, r, [&](const double* p, std::size_t) {
                return DrawLine(p[0], p[1], p[2], p[3], colour, width, hidden);
            });
        }).ToPython();
    });
    cls.def("_circles", [](Database& d, py::handle rows, int colour, int width, bool hidden) {
        const Rows r(rows, 3);
        return OnDb(d, [&] {
            return MakeRows(d, r, [&](const double* p, std::size_t) {
                // A row is centre x, centre y and radius, and the angles are fixed, so this batch
                // draws full circles and no arcs.
                return DrawCircle(p[0], p[1], p[2], 0.0, 360.0, colour, width, hidden);
            });
        }).ToPython();
    });
    cls.def("_points", [](Database& d, py::handle rows, int value, double dvalue, int colour, int width, bool hidden) {
        const Rows r(rows, 2);
        return OnDb(d, [&] {
            return MakeRows(d, r, [&](const double* p, std::size_t) {
                // value and dvalue are shared by the whole batch; points that need different ones
                // have to go in separate calls.
                return DrawPointE(p[0], p[1], value, dvalue, colour, width, hidden);
            });
        }).ToPython();
    });
    cls.def("_texts", [](Database& d, py::handle rows, const std::vector<std::string>& texts, double height,
                         double angle, int colour) {
        const Rows r(rows, 2);
        // Checked before anything is drawn, since texts[i] below is read by the row's index
        // without a check of its own. A mismatch raises an error and leaves the database as it
        // was.
        if (texts.size() != r.size())
            throw py::value_error("texts: as many strings as positions are needed");
        return OnDb(d, [&] {
            return MakeRows(d, r, [&](const double* p, std::size_t i) {
                return DrawTextA(p[0], p[1], texts[i].c_str(), height, angle, colour);
            });
        }).ToPython();
    });
}
