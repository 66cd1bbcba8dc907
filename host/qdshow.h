// A headless display of one database: display units, redraw counts, highlighting, and the
// answer to what it shows.
#ifndef RADEVAD_HOST_QDSHOW_H
#define RADEVAD_HOST_QDSHOW_H

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qdobject.h"

class CQdDataManager;

// The record a highlight request carries; the display uses the colour.
struct HighlightParam {
    std::int32_t nMode;
    std::int32_t nReserved;
    QdPoint pts[6];
    std::uint32_t nColor;
    std::int32_t nParam5;
    std::int32_t nParam6;
};

// What the display shows of one entity.
struct QdShownEntity {
    const QdObject* pObj;
    bool bHighlighted;
    std::uint32_t nHighlightColor;
};

class CShow {
public:
    CShow();
    virtual ~CShow();
    CShow(const CShow&) = delete;
    CShow& operator=(const CShow&) = delete;

    // Attaches the display to db (db.SetShow(this)); every entity of db gets a display unit,
    // and entities added later get one too. Null detaches.
    void Attach(CQdDataManager* db);
    CQdDataManager* GetDatabase() const { return m_pDb; }

    // Redraws one entity (counted).
    virtual void Redraw(const QdObject* obj);
    // Number of redraws of obj since it got its display unit.
    int GetRedrawCount(const QdObject* obj) const;
    int GetTotalRedraws() const { return m_nTotalRedraws; }

    // Highlights the entity of display unit hunit in param->nColor; a null param removes its
    // highlighting. mode is reserved (the library passes 10).
    virtual void HighLight(void* hunit, int mode, HighlightParam* param);
    // True when obj is highlighted; its colour is written to color.
    bool IsHighlighted(const QdObject* obj, std::uint32_t* color = nullptr) const;

    // What the display shows: the visible entities on layers that exist and are on, in the
    // order of the entity dictionary and, within a class, of adding.
    std::vector<QdShownEntity> GetShown() const;

    // Called by the database: gives obj a display unit / takes it away.
    void OnAdd(QdObject* obj);
    void OnRemove(QdObject* obj);

private:
    struct Unit {
        const QdObject* pObj;
        int nRedraws;
        bool bHighlighted;
        std::uint32_t nColor;
    };
    void ClearUnits();
    CQdDataManager* m_pDb = nullptr;
    std::unordered_map<const QdObject*, Unit*> m_units;
    std::unordered_set<const void*> m_liveUnits;  // the units handed out, to check a hunit
    int m_nTotalRedraws = 0;
};

#endif
