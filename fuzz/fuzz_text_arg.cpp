// Fuzz target: a text argument in UTF-8 mode, on arbitrary bytes (DrawTextA, CreateFrozenLayer,
// AddOrdPt and RadEvadData::ParseNameAndRAlign).
//
// Each call either refuses the text (its failure value, nothing stored, a reason kept) or stores
// GBK that reads back, converted to UTF-8, as exactly the bytes given (up to the first zero
// byte): never garbled, never replaced.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/qderror.h"
#include "platform/textcodec.h"
#include "radevad/radevad.h"

namespace {

// The GBK bytes stored, read back as UTF-8; false when they are not valid GBK.
bool BackToUtf8(const CString& gbk, std::string& utf8)
{
    return QdGbkToUtf8(static_cast<const char*>(gbk), static_cast<std::size_t>(gbk.GetLength()), utf8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text(bytes.c_str());  // what a zero-terminated argument holds
    SetTextCodePage(65001);
    CQdDataManager db;
    AttachDrawManager(&db);

    QdClearLastError();
    const std::int32_t id = DrawTextA(0, 0, text.c_str(), 1.0, 0, -1);
    QdSText* stored = nullptr;
    db.ForEachEntity([&stored](QdObject* o) { stored = static_cast<QdSText*>(o); });
    if (id == 0) {
        FUZZ_CHECK(stored == nullptr, "a refused text made an entity");
        FUZZ_CHECK(*QdGetLastError() != '\0', "a refused text without a reason");
    } else {
        FUZZ_CHECK(stored != nullptr);
        std::string back;
        FUZZ_CHECK(BackToUtf8(stored->GetText(), back), "stored text is not GBK");
        FUZZ_CHECK(back == text, "stored text is not the text given");
    }
    const bool accepted = id != 0;

    const int layers = db.GetLayerCount();
    const unsigned int layer = CreateFrozenLayer(text.c_str());
    if (!accepted) {
        FUZZ_CHECK(layer == 0 && db.GetLayerCount() == layers, "a refused name made a layer");
    } else if (layer != 0) {
        std::string back;
        unsigned int lid = layer;
        FUZZ_CHECK(BackToUtf8(db.GetLayer(lid)->GetName(), back) && back == text, "layer name");
    }

    AddOrdPt(1.0, 2.0, text.c_str());
    double x = 0, y = 0;
    FUZZ_CHECK((GetOrdPt(x, y, text.c_str()) == 1) == accepted, "a point name taken and refused");
    ClearAllOrdPt();

    static RadEvadData* state = new RadEvadData;
    CString name(bytes.data(), static_cast<int>(bytes.size()));
    const int align = state->ParseNameAndRAlign(name);
    const std::string now(static_cast<const char*>(name), static_cast<std::size_t>(name.GetLength()));
    FUZZ_CHECK(align == 1 || align == 2 || align == 4);
    FUZZ_CHECK(now == bytes || (bytes.size() >= 2 && now == bytes.substr(0, bytes.size() - 2) &&
                                bytes[bytes.size() - 2] == '|'),
               "the text changed otherwise than losing its suffix");

    DetachDrawManager();
    SetTextCodePage(936);
    return 0;
}
