// Host table entries: layers, word styles and block definitions.
#ifndef RADEVAD_HOST_QDTABLES_H
#define RADEVAD_HOST_QDTABLES_H

#include <memory>
#include <vector>

#include "qdattrib.h"
#include "qdobject.h"
#include "../platform/hosterror.h"

// The lineweight of a layer that takes the default lineweight (DXF's -3 in group 370).
constexpr int QD_LAYER_DEFAULT_WEIGHT = -1;

// An entry of a database table: an ID given by its table, a name and a declaration text.
class CTabEnt : public CQdDbData {
public:
    static const QdRuntimeClass classCTabEnt;
    const QdRuntimeClass* GetRuntimeClass() const override { return &classCTabEnt; }

    void SetName(const CString& name)
    {
        m_strName = name;
        OnNameSet();
    }
    const CString& GetName() const { return m_strName; }
    void SetDeclare(const CString& text) { m_strDeclare = text; }
    const CString& GetDeclare() const { return m_strDeclare; }
    unsigned int GetID() const { return m_nID; }
    void SetID(unsigned int id) { m_nID = id; }

protected:
    // Called after SetName has given the entry its name.
    virtual void OnNameSet() {}

    unsigned int m_nID = 0;
    CString m_strName;
    CString m_strDeclare;
};

// A layer: entities refer to it by ID. A frozen layer cannot be drawn on by the user and is
// left out of copies (CAD calls this locked: it stays shown); an off layer is hidden. A layer
// frozen as CAD means it (SetCadFrozen) is hidden as well, and in CAD also left out of
// regeneration. A layer also carries the look its entities take BYLAYER (colour, line style,
// lineweight) and whether it is plotted.
class QdLayer : public CTabEnt {
public:
    static const QdRuntimeClass classQdLayer;
    const QdRuntimeClass* GetRuntimeClass() const override { return &classQdLayer; }
    ~QdLayer() override = default;

    // Freezes (non-zero) or thaws the layer. Like every setter, it raises an error when a fault
    // is armed on "QdLayer::Frozen".
    void Frozen(int frozen);
    void Off(int off) { m_bOff = off ? 1 : 0; }
    int IsFrozen() const { return m_bFrozen; }
    int IsOff() const { return m_bOff; }
    void SetColor(int color) { m_nColor = color; }
    int GetColor() const { return m_nColor; }
    // The host line style of the layer (1 continuous, 2 dashed, 3 dash-dot, 4 dotted).
    void SetLineStyle(int style) { m_nLineStyle = style; }
    int GetLineStyle() const { return m_nLineStyle; }
    // The lineweight in hundredths of a millimetre (one of DXF's standard lineweights), or
    // QD_LAYER_DEFAULT_WEIGHT for the default lineweight.
    void SetLineweight(int weight) { m_nLineweight = weight; }
    int GetLineweight() const { return m_nLineweight; }
    void SetCadFrozen(int frozen) { m_bCadFrozen = frozen ? 1 : 0; }
    int IsCadFrozen() const { return m_bCadFrozen; }
    void SetPlotted(int plotted) { m_bPlotted = plotted ? 1 : 0; }
    int IsPlotted() const { return m_bPlotted; }
    // True when the layer's entities are shown: the layer is neither off nor frozen as CAD means it.
    bool IsShown() const { return !m_bOff && !m_bCadFrozen; }

private:
    int m_bFrozen = 0;
    int m_bOff = 0;
    int m_nColor = QD_COLOR_DEFAULT;
    int m_nLineStyle = 1;
    int m_nLineweight = QD_LAYER_DEFAULT_WEIGHT;
    int m_bCadFrozen = 0;
    int m_bPlotted = 1;
};

// A word style (text style): a font, a height and a width factor.
class CWordStyle : public CTabEnt {
public:
    static const QdRuntimeClass classCWordStyle;
    const QdRuntimeClass* GetRuntimeClass() const override { return &classCWordStyle; }

    void SetHeight(double h) { m_dHeight = h; }
    double GetHeight() const { return m_dHeight; }
    void SetWFactor(double f) { m_dWFactor = f; }
    double GetWFactor() const { return m_dWFactor; }
    void SetFont(const CString& font) { m_strFont = font; }
    const CString& GetFont() const { return m_strFont; }

private:
    double m_dHeight = 0.0;  // 0: texts give their own height
    double m_dWFactor = 1.0;
    CString m_strFont;
};

// A block definition: a named set of entities with a base point. It owns its entities.
class QdBlockDef : public CTabEnt {
public:
    static const QdRuntimeClass classQdBlockDef;
    const QdRuntimeClass* GetRuntimeClass() const override { return &classQdBlockDef; }

    QdBlockDef() = default;
    // Deep copy of the entities (each a Clone); the copy is a template of no database.
    QdBlockDef(const QdBlockDef& other);
    // Deep copy; keeps its own database, to which the copied entities then belong.
    QdBlockDef& operator=(const QdBlockDef& other);
    ~QdBlockDef() override;

    void SetBasePt(const QdPoint& p) { m_ptBase = p; }
    QdPoint GetBasePt() const { return m_ptBase; }
    // Adds an entity. Mode 0 takes the object over (the definition deletes it); a non-zero mode
    // stores a copy and leaves the entity with its owner. A null entity is refused (0), and so,
    // in mode 0, is an entity that a database stores (it has its owner); the same object must
    // not be given to two definitions in mode 0. On a refusal or an error the caller keeps the
    // entity. Returns non-zero on success. The stored entity belongs to the definition's
    // database.
    int AddObject(QdObject* entity, int mode);
    int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
    QdObject* GetObjectAt(int index) const;
    // The database whose table holds this definition, or null for a template.
    CQdDataManager* GetDatabase() const { return m_pDb; }
    void SetDatabase(CQdDataManager* db);

    // Its attribute definitions, in the order they were defined, each tag at most once; in the
    // definition's coordinates. A reference inserted with attributes gets one value of each.
    std::vector<QdAttribute> m_attDefs;
    // The definition with that tag (byte for byte), or null.
    const QdAttribute* FindAttDef(const char* tag) const;
protected:
    void OnNameSet() override;

private:
    QdPoint m_ptBase;
    std::vector<std::unique_ptr<QdObject>> m_objects;
    CQdDataManager* m_pDb = nullptr;
};

#endif
