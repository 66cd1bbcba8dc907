// Fuzz target: a drawing session driven by the input's bytes through the exported API.
//
// Each step is one export (creating, transforming, changing, highlighting, querying and
// deleting entities; blocks; named points and the drawing context; layers; saving and reading
// files, repaired ones included; copying between the session's two databases; attaching and
// detaching), with IDs taken from earlier results. A model of the session knows which IDs are
// alive and what every call must answer. After every step:
// - each database's bookkeeping is consistent;
// - the registry, resolved through the exports, names exactly the model's living IDs, each the
//   entity of the class and database it was made in; no deleted ID is found;
// - the live entities are exactly those of the databases, their block definitions and the
//   capture in progress: nothing leaks;
// - no temporary file stays beside a saved or repaired file.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/qdfinite.h"
#include "radevad/radevad.h"
#include "tests/reliability/drawing_check.h"

namespace {

using fuzzing::Bytes;

// Bounds a long input: a full Check follows every step and walks both databases, the registry and
// the model, so the work must not grow with the input's size.
constexpr int kMaxSteps = 64;

// PickPoint, PickBlock and PickLayer index these tables with fixed counts (4, 4 and 5), so a name
// added or removed here needs the count there changed as well. The empty name is in each of the
// three on purpose of the model: it is looked up like any other.
const char* const kPointNames[] = {"P0", "P1", "", "\xB5\xE3" /* 点 */};
const char* const kBlockNames[] = {"B0", "B1", "\xBF\xE9" /* 块 */, ""};
const char* const kLayerNames[] = {"\xB6\xB3\xBD\xE1" /* 冻结 */, "F1", "\xCD\xBC\xB2\xE3" /* 图层 */,
                                   "\xB1\xB3\xC3\xE6" /* 背面 */, ""};
// In the fourth text 0xB1 is a lead byte, so the bar after it is the trail byte of a double-byte
// character and not the start of an alignment suffix.
const char* const kTexts[] = {"", "A|L", "\xCE\xC4\xD7\xD6|R" /* 文字|R */, "x\xB1|", "two\nlines"};
const char* const kSaveNames[] = {"s0", "s1"};

// True when every number is finite: an export given a NaN or an infinity refuses the call.
bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Picture files of the session, made once: which of them load is asked of the host once.
struct Pictures {
    std::string paths[3];
    bool loads[3] = {false, false, false};
};

// Builds the files on the first call and keeps them for the life of the process. The object is
// never freed, and the static pointer keeps it reachable. CheckFolder has to know the two files
// written here; missing.png is only a path and is never written.
const Pictures& SessionPictures()
{
    static Pictures* pics = [] {
        Pictures* p = new Pictures;
        // A 2 x 2 24-bit BMP, rows bottom up, each padded to 4 bytes.
        std::string bmp = "BM";
        // BMP numbers are little-endian, so the lowest byte goes out first: 70 becomes 46 00 00 00
        // in hex.
        auto u32 = [&bmp](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bmp += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        auto u16 = [&bmp](std::uint16_t v) {
            bmp += static_cast<char>(v & 0xFF);
            bmp += static_cast<char>(v >> 8);
        };
        // The file header: 14 bytes here and the 40 of the next line make 54, which is the offset
        // of the pixels; two rows of 8 bytes add the 16.
        u32(54 + 16); u16(0); u16(0); u32(54);
        u32(40); u32(2); u32(2); u16(1); u16(24); u32(0); u32(16); u32(2835); u32(2835); u32(0); u32(0);
        // The length is given because the literal holds zero bytes, at which a plain C string
        // would end. Two pixels of 3 bytes take 6, and two zeros pad the row to 8.
        bmp += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
        bmp += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
        p->paths[0] = fuzzing::WriteScratch("ok.bmp", bmp.data(), bmp.size());
        // The first 30 bytes end inside the 40-byte info header, so neither its end nor any pixel
        // is there.
        p->paths[1] = fuzzing::WriteScratch("bad.bmp", bmp.data(), 30);
        p->paths[2] = fuzzing::ScratchFolder() + "missing.png";
        for (int i = 0; i < 3; ++i) {
            CQdImage probe;
            // The loader's own answer is recorded, so that DrawImage is later held to the same
            // verdict on the same file rather than to an assumption about it.
            p->loads[i] = probe.LoadImageByFile(CString(p->paths[i].c_str())) != 0;
        }
        return p;
    }();
    return *pics;
}

// The last ID the library issued, found by drawing a point into a scratch database.
std::int32_t LastIssued()
{
    // IDs run on across databases and sessions, so a throwaway point tells where the numbering
    // stands. The scratch database is detached before it goes out of scope, since it must not stay
    // attached once destroyed; the caller attaches its own afterwards.
    CQdDataManager scratch;
    AttachDrawManager(&scratch);
    const std::int32_t id = DrawTempPt(0, 0, -1, -1, false);
    DetachDrawManager();
    FUZZ_CHECK(id > 0, "the probe point got no ID");
    return id;
}

// Runs the exports and a small model side by side. Step predicts a call's answer from the state
// before it, makes the call and updates the model; Check then compares the whole library state
// with the model. A change in an export's behaviour therefore needs the prediction in Step, the
// bookkeeping, or both changed.
class Session {
public:
    explicit Session(Bytes& in) : m_in(in)
    {
        for (int i = 0; i < 2; ++i)
            m_show[i].Attach(&m_db[i]);
        CWordStyle style;
        style.SetName("WS_HAC");
        style.SetHeight(3);
        m_db[0].SetCurWSID(m_db[0].AddWordStyle(&style));
        // m_last starts one below m_first, so that "the next ID" is m_last + 1 from the beginning.
        // If the probe got 7, m_first is 8, m_last is 7, and the first creation must give 8.
        m_first = LastIssued() + 1;
        m_last = m_first - 1;
        // Taken when the probe's database is gone and both session databases still hold no entity.
        // Check adds their entity counts to this base, so anything drawn before this line would be
        // counted twice.
        m_baseLive = QdLiveObjectCount();
        AttachDrawManager(&m_db[0]);
    }

    ~Session()
    {
        // Closes a capture in progress (releasing what it owns), resets the drawing context.
        AttachDrawManager(&m_db[0]);
        // Starting a definition drops the one in progress with its entities, and needs an attached
        // database, hence the attach before it. It also makes sure that EndDrawBlock has something
        // to end when no capture was open.
        StartDrawBlock(1);
        EndDrawBlock(0.0, 0.0, "end");
        EndDraw();
        ClearAllOrdPt();
        DetachDrawManager();
        // The stack is emptied through the same pop that Step uses, and only then are the managers
        // left in the pool deleted; the pool's list holds bare pointers and would not delete them
        // itself.
        while (!m_stack.IsEmpty()) {
            void* cur = m_cur;
            m_own.PopDBMgrOutFromStack(&m_pool, &m_stack, cur);
            m_cur = cur;
        }
        while (!m_pool.IsEmpty())
            delete m_pool.RemoveHead();
    }

    void Run()
    {
        // Each step takes one byte for the operation, and Step reads the operands from the bytes
        // that follow. Checking after every step ties a failure to the call that caused it.
        for (int step = 0; step < kMaxSteps && !m_in.Empty(); ++step) {
            Step(m_in.U8());
            Check();
        }
    }

private:
    // What the model knows of one issued ID. A record stays after its entity is deleted, with
    // alive false, because Check must also prove that the registry no longer finds it. Several
    // records can share one serial, as GetBasePtsID gives a further ID to a point that may already
    // have one.
    struct Id {
        std::uint64_t serial = 0;  // learnt when the registry is first resolved
        const QdRuntimeClass* cls = nullptr;
        int db = 0;
        bool alive = true;
    };

    // The result is null when m_attached is -1. The predictions in Step test it first, since the
    // exports must refuse without a database.
    CQdDataManager* Attached() const { return m_attached >= 0 ? &m_db[m_attached] : nullptr; }
    bool Alive(std::int32_t id) const
    {
        auto it = m_ids.find(id);
        return it != m_ids.end() && it->second.alive;
    }
    const QdRuntimeClass* ClassOf(std::int32_t id) const
    {
        auto it = m_ids.find(id);
        return it == m_ids.end() ? nullptr : it->second.cls;
    }

    // An ID to work on: mostly one of this session's, sometimes a value that names nothing.
    std::int32_t PickId()
    {
        // Dead IDs are still in the map and are picked too, which tests calls on deleted entities.
        // With four IDs, a byte of 10 gives index 2, the third smallest. While the map is empty,
        // every byte goes to the special values below.
        const std::uint8_t b = m_in.U8();
        if (b < 224 && !m_ids.empty()) {
            auto it = m_ids.begin();
            std::advance(it, b % m_ids.size());
            return it->first;
        }
        switch (b % 5) {
        case 0: return 0;
        case 1: return -1;
        // The ID that the next creation will get, and which must not be found yet.
        case 2: return m_last + 1;
        case 3: return INT32_MAX;
        default: return m_first > 1 ? m_first - 1 : 1;  // an ID of an earlier session
        }
    }
    const char* PickPoint() { return kPointNames[m_in.Pick(4)]; }
    const char* PickBlock() { return kBlockNames[m_in.Pick(4)]; }
    const char* PickLayer() { return kLayerNames[m_in.Pick(5)]; }
    const char* PickText()
    {
        const unsigned k = m_in.Pick(6);
        if (k < 5)
            return kTexts[k];
        // The text is kept in a member because the caller gets a bare pointer, which would dangle
        // if it pointed into a local. It stays valid until the next text is taken from the input.
        m_text = m_in.Text(12);
        return m_text.c_str();
    }
    bool PointExists(const char* name)
    {
        // The library itself is asked instead of a model of the points, so this must be called
        // before the export under test, which may add or delete the very name.
        double x = 0, y = 0;
        return GetOrdPt(x, y, name) == 1;
    }
    bool BlockExists(const char* name)
    {
        CQdDataManager* db = Attached();
        if (!db)
            return false;
        // Searches the attached database alone: a block defined in the session's other database
        // does not make an insertion succeed. Names are compared byte for byte.
        for (int i = 0; i < db->GetBlockDefCount(); ++i)
            if (std::string(static_cast<const char*>(db->GetBlockDefAt(i)->GetName())) == name)
                return true;
        return false;
    }

    // A creation's result: with a database, outside a capture of mode 0, it must be the next ID
    // exactly when the call can succeed (would); in a capture of mode 0 it is 0 and the entity
    // (when made) belongs to the capture.
    void Created(std::int32_t id, const QdRuntimeClass* cls, bool would = true)
    {
        if (!Attached()) {
            FUZZ_CHECK(id == 0, "a creation without a database gave an ID");
            return;
        }
        if (m_inBlock && m_mode == 0) {
            FUZZ_CHECK(id == 0, "a creation captured in mode 0 gave an ID");
            // The entity is alive but in no database yet, so Check has to count it separately or
            // it would look like a leak.
            if (would)
                ++m_captured;
            return;
        }
        if (!would) {
            FUZZ_CHECK(id == 0, "a creation that cannot succeed gave an ID");
            return;
        }
        // A refused creation must not use up a number. With m_last at 8, a refusal returns 0 and
        // the next success must still give 9.
        FUZZ_CHECK(id == m_last + 1, "a creation did not give the next ID");
        Register(id, cls);
    }
    void Register(std::int32_t id, const QdRuntimeClass* cls, std::uint64_t serial = 0)
    {
        // Must run while the database the entity was made in is still attached, because the record
        // takes its database from m_attached. Moving m_last on here sets the ID expected next.
        m_last = id;
        Id rec;
        rec.cls = cls;
        rec.db = m_attached;
        rec.serial = serial;
        m_ids[id] = rec;
    }
    void KillSerial(std::uint64_t serial)
    {
        // Goes by entity and not by ID, since deleting an entity ends all its IDs. If a point has
        // ID 8 and GetBasePtsID also gave it 12, deleting 12 must make 8 unknown as well.
        for (auto& kv : m_ids)
            if (kv.second.alive && kv.second.serial == serial)
                kv.second.alive = false;
    }
    void KillDatabase(int db)
    {
        for (auto& kv : m_ids)
            if (kv.second.alive && kv.second.db == db)
                kv.second.alive = false;
    }

    void Step(std::uint8_t op);
    void Check();
    void CheckFolder();

    Bytes& m_in;
    // Mutable so that the const Attached can hand out a pointer through which the databases are
    // changed.
    mutable CQdDataManager m_db[2];
    // Declared after the databases, so the shows are destroyed before the databases they are
    // attached to.
    CShow m_show[2];
    // Index into m_db, or -1 while no database is attached.
    int m_attached = 0;
    bool m_inBlock = false;
    int m_mode = 0;
    // Entities held by a capture of mode 0 only. Those made in other modes get IDs and are
    // expected among the database's own entities.
    int m_captured = 0;
    std::int32_t m_first = 0;
    std::int32_t m_last = 0;
    std::size_t m_baseLive = 0;
    std::map<std::int32_t, Id> m_ids;
    // Set once the session has written that file. A file of this name that it has not written may
    // load or be refused, and nothing is demanded of it.
    bool m_saved[2] = {false, false};
    std::string m_text;
    // The caller's own drawing state, with a manager pool and stack.
    RadEvadData m_own;
    CList<CQdDataManager*, CQdDataManager*> m_pool;
    CList<CQdDataManager*, CQdDataManager*> m_stack;
    void* m_cur = nullptr;
};

void Session::Step(std::uint8_t op)
{
    Bytes& in = m_in;
    const std::string dir = fuzzing::ScratchFolder();
    CQdDataManager* db = Attached();
    switch (op % 60) {
    // --- Entities ---
    case 0: {
        // The coordinates are read one by one into locals because C++ does not fix the order in
        // which a call's arguments are evaluated; read inside the call, the same bytes could give
        // another line.
        double x1 = in.Coord(), y1 = in.Coord(), x2 = in.Coord(), y2 = in.Coord();
        int c = in.SmallInt(), w = in.SmallInt();
        Created(DrawLine(x1, y1, x2, y2, c, w, in.U8() & 1), &QdLine::classQdLine, Finite({x1, y1, x2, y2}));
        break;
    }
    case 1: {
        double x1 = in.Coord(), y1 = in.Coord(), x2 = in.Coord(), y2 = in.Coord();
        int c = in.SmallInt(), w = in.SmallInt();
        const char* layer = PickLayer();
        // The layer has to exist in the attached database, and the test of db comes first because
        // it may be null.
        const bool would = db && db->GetLayer(layer) != nullptr && Finite({x1, y1, x2, y2});
        Created(DrawFrozenLine(x1, y1, x2, y2, c, w, layer), &QdLine::classQdLine, would);
        break;
    }
    case 2: {
        double x = in.Coord(), y = in.Coord();
        int v = in.Int();
        double d = in.Coord();
        int c = in.SmallInt(), w = in.SmallInt();
        Created(DrawPointE(x, y, v, d, c, w, in.U8() & 1), &CQdPointE::classCQdPointE, Finite({x, y, d}));
        break;
    }
    case 3: {
        double x = in.Coord(), y = in.Coord();
        int c = in.SmallInt(), w = in.SmallInt();
        Created(DrawTempPt(x, y, c, w, in.U8() & 1), &CQdPointE::classCQdPointE, Finite({x, y}));
        break;
    }
    case 4: {
        double x = in.Coord(), y = in.Coord(), r = in.Coord(), a = in.Coord(), b = in.Coord();
        int c = in.SmallInt(), w = in.SmallInt();
        Created(DrawCircle(x, y, r, a, b, c, w, in.U8() & 1), &QdCircle::classQdCircle, Finite({x, y, r, a, b}));
        break;
    }
    case 5: {
        double x = in.Coord(), y = in.Coord(), h = in.Coord(), a = in.Coord();
        int c = in.SmallInt();
        Created(DrawTextA(x, y, PickText(), h, a, c), &QdSText::classQdSText, Finite({x, y, h, a}));
        break;
    }
    case 6: {
        double x1 = in.Coord(), y1 = in.Coord(), x2 = in.Coord(), y2 = in.Coord();
        int c = in.SmallInt(), c2 = in.SmallInt();
        Created(DrawLeader(x1, y1, x2, y2, 0, c, 0, 0, 0, c2, 0, "", 0, 0, PickText(), false),
                &QdLeader::classQdLeader, Finite({x1, y1, x2, y2}));
        break;
    }
    case 7: {
        double x = in.Coord(), y = in.Coord();
        const unsigned k = in.Pick(3);
        const Pictures& pics = SessionPictures();
        Created(DrawImage(x, y, pics.paths[k].c_str()), &CQdImage::classCQdImage, pics.loads[k] && Finite({x, y}));
        break;
    }
    case 8: {
        double v[12];
        for (double& d : v)
            d = in.Coord();
        Created(HLElecObj(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]),
                &CQdPointE::classCQdPointE,
                Finite({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]}));
        break;
    }
    case 9: {
        double h = in.Coord(), f = in.Coord();
        FUZZ_CHECK(SetWStyleSize(h, f) == (db != nullptr && Finite({h, f})), "SetWStyleSize");
        break;
    }
    // --- Blocks ---
    case 10: {
        // One pick in three gives mode 0, the only one the model treats apart; half of the rest
        // give 1, and the others any small number, which may be 0 again.
        const int mode = in.Pick(3) == 0 ? 0 : (in.U8() & 1 ? 1 : in.SmallInt());
        const int r = StartDrawBlock(mode);
        FUZZ_CHECK(r == (db ? 1 : 0), "StartDrawBlock");
        // A start inside an open capture begins a new one, so the count returns to 0 and the
        // entities captured before must be gone, or Check finds them alive. A refused start leaves
        // the open capture as it is.
        if (r) {
            m_inBlock = true;
            m_mode = mode;
            m_captured = 0;
        }
        break;
    }
    case 11: {
        double x = in.Coord(), y = in.Coord();
        const int r = EndDrawBlock(x, y, PickBlock());
        FUZZ_CHECK(r == (m_inBlock && db && Finite({x, y}) ? 1 : 0), "EndDrawBlock at a point");
        // Finite numbers end the capture even when the call fails for want of a database. The
        // captured entities are then either in the new definition, where Check counts them, or
        // released.
        if (Finite({x, y})) {  // refused numbers leave the definition open
            m_inBlock = false;
            m_captured = 0;
        }
        break;
    }
    case 12: {
        const char* pt = PickPoint();
        const bool exists = PointExists(pt);
        const int r = EndDrawBlock(pt, PickBlock());
        FUZZ_CHECK(r == (m_inBlock && db && exists ? 1 : 0), "EndDrawBlock at a named point");
        // Unlike the variant with coordinates, this one closes the capture whatever it returns,
        // also when the named point does not exist.
        m_inBlock = false;
        m_captured = 0;
        break;
    }
    case 13:
    case 14: {
        // Starts at a value that is neither 0 nor an expected ID, so a refused call that forgets
        // to write its output is noticed.
        std::int32_t id = 77;
        int r;
        bool expect;
        if (op % 60 == 13) {
            double x = in.Coord(), y = in.Coord();
            const char* name = PickBlock();
            expect = db && BlockExists(name) && Finite({x, y});
            r = InsertBlockRef(x, y, name, id);
        } else {
            const char* pt = PickPoint();
            const char* name = PickBlock();
            expect = db && PointExists(pt) && BlockExists(name);
            r = InsertBlockRef(pt, name, id);
        }
        FUZZ_CHECK(r == (expect ? 1 : 0), "InsertBlockRef");
        if (r) {
            // A reference gets its ID even during a capture of mode 0, which is why this does not
            // go through Created: that would expect 0 and count the entity as captured.
            FUZZ_CHECK(id == m_last + 1, "a block reference did not get the next ID");
            Register(id, &QdBlockRef::classQdBlockRef);
        } else {
            FUZZ_CHECK(id == 0, "a refused insertion gave an ID");
        }
        break;
    }
    case 15: {
        // The marker -7 shows which outputs were written. With two points in the database and
        // m_last at 8, the result must be 9, 10, -7, -7.
        int out[4] = {-7, -7, -7, -7};
        std::vector<QdObject*> points;
        if (db)
            db->ForEachEntity([&points](QdObject* o) {
                if (o->GetRuntimeClass() == &CQdPointE::classCQdPointE)
                    points.push_back(o);
            });
        GetBasePtsID(out[0], out[1], out[2], out[3]);
        for (int i = 0; i < 4; ++i) {
            if (i < static_cast<int>(points.size())) {
                FUZZ_CHECK(out[i] == m_last + 1, "GetBasePtsID did not give the next ID");
                // The serial is passed along at once, so Check verifies that the i-th output names
                // exactly the i-th point in the database's order, and not merely some point.
                Register(out[i], &CQdPointE::classCQdPointE, points[i]->GetSerial());
            } else {
                FUZZ_CHECK(out[i] == -7, "GetBasePtsID wrote an output it had no point for");
            }
        }
        break;
    }
    // --- Transforms ---
    case 16: case 17: case 18: case 19: case 20: case 21: case 22: case 23: {
        // Operations 16 to 23 are four transforms, each with coordinates or a named point.
        // Operation 21 gives 5 / 2 = 2, Mirror, and 5 % 2 = 1, the named form.
        const int kind = (op % 60 - 16) / 2;
        const bool named = (op % 60 - 16) % 2 == 1;
        const double value = in.Coord();
        double x = 0, y = 0;
        const char* pt = nullptr;
        if (named)
            pt = PickPoint();
        else {
            x = in.Coord();
            y = in.Coord();
        }
        const std::int32_t id = PickId();
        // The value is read for MoveTo as well, which takes none, so for kind 0 it need not be
        // finite.
        const bool expect = db && Alive(id) && (!named || PointExists(pt)) && (kind == 0 || Finite({value})) &&
                            (named || Finite({x, y}));
        int r = 0;
        switch (kind) {
        case 0: r = named ? MoveTo(pt, id) : MoveTo(x, y, id); break;
        case 1: r = named ? Rotate(value, pt, id) : Rotate(value, x, y, id); break;
        case 2: r = named ? Mirror(value, pt, id) : Mirror(value, x, y, id); break;
        default: r = named ? Zoom(value, pt, id) : Zoom(value, x, y, id); break;
        }
        FUZZ_CHECK(r == (expect ? 1 : 0), "a transform's result");
        break;
    }
    case 24:
    case 25: {
        const double sx = in.Coord(), sy = in.Coord();
        const bool named = op % 60 == 25;
        const char* pt = named ? PickPoint() : nullptr;
        const double x = in.Coord(), y = in.Coord();
        const std::int32_t id = PickId();
        // Scale applies to block references alone. The coordinates are read in both forms but
        // count only in the unnamed one, so they need not be finite when a point is named.
        const bool expect = db && Alive(id) && ClassOf(id) == &QdBlockRef::classQdBlockRef &&
                            (!named || PointExists(pt)) && Finite({sx, sy}) && (named || Finite({x, y}));
        const int r = named ? Scale(sx, sy, pt, id) : Scale(sx, sy, x, y, id);
        FUZZ_CHECK(r == (expect ? 1 : 0), "Scale");
        break;
    }
    // --- Properties ---
    case 26: case 27: case 28: case 29: case 30: {
        const std::int32_t id = PickId();
        const int v = in.SmallInt();
        int r = 0;
        switch (op % 60) {
        case 26: r = ChangeWidth(id, v); break;
        case 27: r = SetVisual(id, v); break;
        case 28: r = ChangeColor(id, static_cast<DWORD>(v)); break;
        case 29: r = SetColor(id, v); break;
        default: {
            DWORD colour = static_cast<DWORD>(v);
            // Flipping the lowest bit keeps this step from ever highlighting in kMarkColour.
            if (colour == reliability::kMarkColour)
                colour ^= 1;
            r = HighLight(id, colour, in.U8() & 1);
            break;
        }
        }
        FUZZ_CHECK(r == (db && Alive(id) ? 1 : 0), "a property change's result");
        break;
    }
    // --- Deletion ---
    case 31: {
        const std::int32_t id = PickId();
        const bool expect = db && Alive(id);
        // The serial is fetched before the call, while the ID is alive. It is already known by
        // then, because the Check after the creating step filled it in; a 0 here would match no
        // entity.
        const std::uint64_t serial = expect ? m_ids[id].serial : 0;
        FUZZ_CHECK(DeleteObject(id) == (expect ? 1 : 0), "DeleteObject");
        if (expect)
            KillSerial(serial);
        break;
    }
    case 32:
        FUZZ_CHECK(DelObjects() == (db ? 1 : 0), "DelObjects");
        if (db)
            KillDatabase(m_attached);
        break;
    // --- Queries ---
    case 33: {
        const std::int32_t id = PickId();
        double x = 1.5, y = 2.5;
        const bool expect = db && Alive(id) && ClassOf(id) == &CQdPointE::classCQdPointE;
        FUZZ_CHECK(FetchPointE(id, x, y) == (expect ? 1 : 0), "FetchPointE");
        break;
    }
    case 34: {
        int local = 0;
        // The address of a local number and a null pointer are both no entity, and both must be
        // answered with -1.
        FUZZ_CHECK(SeekObject(&local) == -1 && SeekObject(nullptr) == -1, "SeekObject of a non-entity");
        break;
    }
    case 35: {
        const std::int32_t id = PickId();
        double a = 0, b = 0, c = 0, d = 0;
        FUZZ_CHECK(GetObjRect(a, b, c, d, id) == (db && Alive(id) ? 1 : 0), "GetObjRect");
        break;
    }
    // --- Named points and the drawing context ---
    case 36: {
        double x = in.Coord(), y = in.Coord();
        const char* name = PickPoint();
        AddOrdPt(x, y, name);
        // Numbers that are not finite may be refused, so the point need not exist then; an earlier
        // point of that name may also remain, which is why its absence is not demanded.
        FUZZ_CHECK(PointExists(name) || !Finite({x, y}), "a point just added is not found");
        break;
    }
    case 37: {
        double dx = in.Coord(), dy = in.Coord();
        const char* name = PickPoint();
        const char* ref = PickPoint();
        // Asked before the call, because the new point and the reference may have the same name.
        const bool expect = PointExists(ref) && Finite({dx, dy});
        FUZZ_CHECK(AddOrdPt(dx, dy, name, ref) == (expect ? 1 : 0), "AddOrdPt from a point");
        break;
    }
    case 38: {
        double x = in.Coord(), y = in.Coord();
        const char* name = PickPoint();
        const bool expect = PointExists(name) && Finite({x, y});
        FUZZ_CHECK(ChangeOrdPt(x, y, name) == (expect ? 1 : 0), "ChangeOrdPt");
        break;
    }
    case 39: {
        const char* name = PickPoint();
        const bool expect = PointExists(name);
        FUZZ_CHECK(DelOrdPt(name) == (expect ? 1 : 0), "DelOrdPt");
        break;
    }
    case 40:
        ClearAllOrdPt();
        break;
    case 41:
    case 42: {
        // The model keeps nothing of the drawing context: with or without attributes, later
        // creations must answer by the same rules.
        tagAttrSet attr(in.SmallInt(), in.SmallInt(), PickLayer());
        tagAttrSet* pa = in.U8() & 1 ? &attr : nullptr;
        if (op % 60 == 41) {
            double x = in.Coord(), y = in.Coord();
            StartDraw(x, y, pa);
        } else {
            StartDraw(PickPoint(), pa);
        }
        break;
    }
    case 43:
        EndDraw();
        break;
    // --- Layers ---
    case 44:
        FUZZ_CHECK(InitLayer() == (db ? 1 : 0), "InitLayer");
        break;
    case 45:
        FUZZ_CHECK(ChangeToFrontLayer() == (db ? 1 : 0), "ChangeToFrontLayer");
        break;
    case 46:
        FUZZ_CHECK(ChangeToBackLayer() == (db ? 1 : 0), "ChangeToBackLayer");
        break;
    case 47: {
        const char* name = PickLayer();
        // An empty name and a name already present are refused. Asked after the call, GetLayer
        // would find the new layer and turn the answer round.
        const bool expect = db && *name && !db->GetLayer(name);
        FUZZ_CHECK((CreateFrozenLayer(name) != 0) == expect, "CreateFrozenLayer");
        break;
    }
    case 48: {
        const char* name = PickLayer();
        const bool expect = db && db->GetLayer(name);
        FUZZ_CHECK((DeleteFrozenLayer(name) != 0) == expect, "DeleteFrozenLayer");
        break;
    }
    // --- Files ---
    case 49: {
        const unsigned k = in.Pick(2);
        // A drawing that holds a number that is not finite (finite ones can overflow in a
        // transform) is not written.
        std::string where;
        const bool expect = db && QdDrawingIsFinite(*db, where);
        FUZZ_CHECK(SaveFile(dir.c_str(), kSaveNames[k]) == (expect ? 1 : 0), "SaveFile");
        // The flag is never cleared, so a refused save must leave a drawing saved earlier under
        // this name readable; operation 50 insists on it.
        if (expect)
            m_saved[k] = true;
        CheckFolder();
        break;
    }
    case 50:
    case 51: {
        std::string name;
        bool mustLoad = false;
        if (op % 60 == 50) {
            const unsigned k = in.Pick(2);
            name = std::string(kSaveNames[k]) + ".3xqdg";
            mustLoad = m_saved[k];
        } else {
            name = in.U8() & 1 ? "rep" : "missing";
        }
        std::string before;
        std::string fileBefore;
        const bool hadFile = fuzzing::ReadBytes(dir + name, fileBefore);
        if (db)
            before = reliability::Snapshot(*db, dir + "snap.3xqdg");
        const int r = ReadFile(dir.c_str(), name.c_str());
        if (!db) {
            std::string now;
            // Without a database the file must stay as it was, even one that begins with an images
            // section and would otherwise be repaired.
            FUZZ_CHECK(r == 0 && fuzzing::ReadBytes(dir + name, now) == hadFile && now == fileBefore,
                       "ReadFile without a database");
        } else if (r) {
            // The file replaces the database's content, so its old IDs all end. The entities read
            // get no IDs by themselves; Check would report them as registered unasked.
            KillDatabase(m_attached);
        } else {
            FUZZ_CHECK(!mustLoad, "a saved drawing does not read back");
            FUZZ_CHECK(reliability::Snapshot(*db, dir + "snap.3xqdg") == before,
                       "a refused file changed the database");
        }
        CheckFolder();
        break;
    }
    case 52: {
        // A file to repair (or not): an images section of the input's bytes, any bytes, or a
        // saved drawing cut short.
        std::string content;
        switch (in.Pick(3)) {
        case 0: content = (in.U8() & 1 ? "BEGIN:IMAGES\n" : "begin:images\r\n") + in.Text(40); break;
        case 1: content = in.Text(60); break;
        default: {
            std::string saved;
            // The cut is always shorter than the saved file: 100 bytes give a length from 0 to 99.
            // The test for an empty file also keeps the remainder from dividing by zero.
            if (fuzzing::ReadBytes(dir + kSaveNames[in.Pick(2)] + ".3xqdg", saved) && !saved.empty())
                content = saved.substr(0, in.U16() % saved.size());
            break;
        }
        }
        fuzzing::WriteScratch("rep", content.data(), content.size());
        break;
    }
    // --- Copying, attaching ---
    case 53: {
        const unsigned from = in.Pick(2), to = in.Pick(2);
        // Copies double a database copied into itself: the session stays small enough to check
        // after every step.
        if (m_db[from].GetEntityCount() + m_db[to].GetEntityCount() > 2000)
            break;
        // Refused into the attached database while a block definition is captured.
        const bool expect = !(m_inBlock && &m_db[to] == db);
        FUZZ_CHECK(CopyObjects(&m_db[from], &m_db[to], in.U8() & 1) == (expect ? 1 : 0), "CopyObjects");
        FUZZ_CHECK(CopyObjects(nullptr, &m_db[to], 1) == 0, "CopyObjects without a source");
        break;
    }
    case 54: {
        const unsigned k = in.Pick(3);
        // The capture's state is left alone on purpose of the model: a capture outlives the change
        // of database, and Check goes on expecting its entities alive.
        m_attached = k == 2 ? -1 : static_cast<int>(k);
        if (m_attached < 0)
            DetachDrawManager();
        else
            AttachDrawManager(&m_db[m_attached]);
        break;
    }
    // --- The caller's own drawing state ---
    case 55: {
        CString text(PickText());
        const int align = m_own.ParseNameAndRAlign(text);
        FUZZ_CHECK(align == 1 || align == 2 || align == 4, "ParseNameAndRAlign");
        break;
    }
    case 56: {
        void* cur = m_cur;
        m_own.PushDBMgrIntoStack(&m_pool, &m_stack, cur, in.U8() & 1);
        m_cur = cur;
        break;
    }
    case 57: {
        void* cur = m_cur;
        // Runs without asking whether anything was pushed, so popping from an empty stack is
        // tested too.
        m_own.PopDBMgrOutFromStack(&m_pool, &m_stack, cur);
        m_cur = cur;
        break;
    }
    case 58: {
        // The caller's own registry over the session's entities: it must never hand out an
        // entity that is gone.
        std::vector<QdObject*> all;
        m_db[in.Pick(2)].ForEachEntity([&all](QdObject* o) { all.push_back(o); });
        if (!all.empty()) {
            QdObject* e = all[in.U8() % all.size()];
            // This registry is separate from the one behind the exports, so the IDs it gives never
            // enter m_ids and do not move m_last.
            const std::int32_t id = m_own.BuildObjIDMap(e);
            FUZZ_CHECK(id > 0 && m_own.GetObjByID(id) == e, "a caller's registry");
        }
        break;
    }
    default: {
        // Entities registered in an earlier step may have been deleted, replaced by a load or
        // released since, so each ID must give null or an entity that is still alive.
        const int n = m_own.m_nObjCount;
        for (std::int32_t id = 1; id <= n; ++id) {
            void* p = m_own.GetObjByID(id);
            FUZZ_CHECK(!p || QdIsLiveObject(p), "a caller's registry gave a dead entity");
        }
        if (in.U8() & 1)
            m_own.OnDelObj(static_cast<std::int32_t>(in.U8() % (n + 2)));
        break;
    }
    }
}

void Session::CheckFolder()
{
    const std::string dir = fuzzing::ScratchFolder();
    // The snapshot file is not in this list, so Snapshot must have removed it before this runs. A
    // step that leaves a new file in the folder needs its name added here.
    static const std::set<std::string> known = {"ok.bmp", "bad.bmp", "s0.3xqdg", "s1.3xqdg", "rep"};
    for (const std::string& name : fuzzing::ListFolder(dir.substr(0, dir.size() - 1)))
        FUZZ_CHECK(known.count(name), "a stray file: " + name);
}

void Session::Check()
{
    std::string problems;
    // The expected total is the base, the captured entities, those of both databases and those
    // inside their block definitions. Three entities, a definition of two and one captured make
    // the base plus 6; more means a leak, fewer an entity released too early.
    std::size_t expectedLive = m_baseLive + static_cast<std::size_t>(m_captured);
    for (int i = 0; i < 2; ++i) {
        problems += reliability::CheckDatabase(m_db[i]);
        expectedLive += m_db[i].GetEntityCount();
        for (int k = 0; k < m_db[i].GetBlockDefCount(); ++k)
            expectedLive += static_cast<std::size_t>(m_db[i].GetBlockDefAt(k)->GetObjectCount());
    }
    FUZZ_CHECK(problems.empty(), problems);
    FUZZ_CHECK(QdLiveObjectCount() == expectedLive, "entities alive outside the drawing (a leak)");

    // The range begins at the session's first ID, which leaves out the IDs of earlier sessions.
    const auto reg = reliability::ResolveRegistry({&m_db[0], &m_db[1]}, Attached(), m_first, m_last, problems);
    FUZZ_CHECK(problems.empty(), problems);
    for (auto& kv : m_ids) {
        auto it = reg.find(kv.first);
        if (!kv.second.alive) {
            FUZZ_CHECK(it == reg.end(), reliability::Str("deleted ID %lld is still registered", kv.first));
            continue;
        }
        FUZZ_CHECK(it != reg.end(), reliability::Str("living ID %lld is not registered", kv.first));
        const QdObject* obj = it->second.obj;
        FUZZ_CHECK(obj->GetRuntimeClass() == kv.second.cls, reliability::Str("ID %lld names another kind", kv.first));
        FUZZ_CHECK(it->second.db == &m_db[kv.second.db], reliability::Str("ID %lld names another database", kv.first));
        // The first sight of an ID fixes its serial, and later checks compare with it. That
        // catches an ID which has moved to another entity of the same class and database, which
        // the two tests above would let through.
        if (kv.second.serial == 0)
            kv.second.serial = obj->GetSerial();
        FUZZ_CHECK(obj->GetSerial() == kv.second.serial, reliability::Str("ID %lld names another entity", kv.first));
    }
    // The reverse direction: the loop above proves that the model's IDs are registered, this one
    // that the registry holds no others, such as IDs for copied or loaded entities.
    for (const auto& kv : reg)
        FUZZ_CHECK(m_ids.count(kv.first), reliability::Str("ID %lld is registered unasked", kv.first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    g_DebugMode = 0;
    SessionPictures();
    const std::size_t live = QdLiveObjectCount();
    {
        Bytes in(data, size);
        // The session keeps a reference to the bytes, so they are declared first and outlive it.
        Session session(in);
        session.Run();
    }
    // Runs after the session's destructor, so it also covers what Check cannot see: the release of
    // the databases, of an open capture and of the caller's pool.
    FUZZ_CHECK(QdLiveObjectCount() == live, "entities leaked by the session");
    return 0;
}
