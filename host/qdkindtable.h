// The table of entity kinds: every list of kinds (QdKind and its count, the run-time class
// records, the entity dictionary and the drawing file's sections, the file records, the
// GetObjIDs masks, Python's constants) is made from it. docs/adding-a-kind.md says how a kind
// is added.
#ifndef RADEVAD_HOST_QDKINDTABLE_H
#define RADEVAD_HOST_QDKINDTABLE_H

// QD_KIND_TABLE(STORED, IN_BLOCKS) calls STORED for each kind a database stores and IN_BLOCKS
// for each kind that exists only inside block definitions, in the order of QdKind, with
//   STORED(kind, class, base, section, keyword, bit, dxf...)
//   kind     its QdKind enumerator
//   class    its host class, declared in host/qdentities.h
//   base     the base of its run-time class record (QdCurve for curves: a line style and scale)
//   section  its section in the drawing file ("BEGIN:LINES"), a word; for a stored kind also
//            the name of its GetObjIDs mask, RADEVAD_KIND_<section>
//   keyword  the keyword of its records inside a block definition in the drawing file
//   bit      its bit in GetObjIDs' mask (public: a value never changes); a kind that exists
//            only inside block definitions answers to the bit of the stored kind it resembles
//   dxf...   the DXF entities the DXF writer makes of it, its own first
// The stored kinds, in this order, are the entity dictionary: the order of a database's walk
// and of the drawing file's sections. A new kind is a new row at the end.
#define QD_KIND_TABLE(STORED, IN_BLOCKS)                                                \
    STORED(Line, QdLine, QdCurve, LINES, LINE, 0, "LINE")                               \
    STORED(Circle, QdCircle, QdCurve, CIRCLES, CIRCLE, 1, "CIRCLE", "ARC", "POINT")     \
    STORED(Text, QdSText, QdObject, TEXTS, TEXT, 2, "TEXT")                             \
    STORED(PointE, CQdPointE, QdObject, POINTS, POINT, 3, "POINT")                      \
    IN_BLOCKS(Symbol, QdSymbl, QdObject, SYMBOLS, SYMBOL, 4, "LWPOLYLINE", "TEXT")      \
    STORED(Leader, QdLeader, QdSymbl, LEADERS, LEADER, 4, "LEADER", "TEXT")             \
    STORED(Image, CQdImage, QdObject, IMAGES, IMAGE, 5, "IMAGE")                        \
    STORED(BlockRef, QdBlockRef, QdObject, BLOCKREFS, BLOCKREF, 6, "INSERT", "ATTRIB", "SEQEND") \
    STORED(Hatch, QdHatch, QdObject, HATCHES, HATCH, 7, "HATCH")                        \
    STORED(Polyline, QdPolyline, QdCurve, POLYLINES, POLYLINE, 8, "LWPOLYLINE")         \
    STORED(Ellipse, QdEllipse, QdCurve, ELLIPSES, ELLIPSE, 9, "ELLIPSE")                \
    STORED(Spline, QdSpline, QdCurve, SPLINES, SPLINE, 10, "SPLINE")                    \
    STORED(MText, QdMText, QdObject, MTEXTS, MTEXT, 11, "MTEXT")                        \
    STORED(Dimension, QdDimension, QdObject, DIMENSIONS, DIMENSION, 12, "DIMENSION")    \
    QD_KIND_EXTRA_ROWS(STORED, IN_BLOCKS)

// Rows a build adds from outside: the kind table's build test (tests/kinds) defines it to add
// one kind to the table alone and expects the build to fail at every place a kind is written.
#ifndef QD_KIND_EXTRA_ROWS
#define QD_KIND_EXTRA_ROWS(STORED, IN_BLOCKS)
#endif

// Every kind, and the stored kinds alone, with one row macro.
#define QD_EVERY_KIND(X) QD_KIND_TABLE(X, X)
#define QD_STORED_KINDS(X) QD_KIND_TABLE(X, QD_KIND_NO_ROW)
#define QD_KIND_NO_ROW(...)

#endif
