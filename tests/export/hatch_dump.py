"""Prints what ezdxf reads of each HATCH of a DXF file's model space, one item a line:
  HATCH name solid scale angle paths
  POLY flags vertices, then V x y bulge for each vertex
  EDGES flags edges, then E type from_x from_y to_x to_y for each edge (the points the edge
    starts and ends at, in its direction; a clamped spline's first and last control points)
  PATTERN lines, then L angle origin_x origin_y offset_x offset_y dash... for each line
and first the audit's verdict: AUDIT errors fixes."""
import math
import sys

import ezdxf


def ellipse_point(e, t):
    t = math.radians(t)
    mx, my = e.major_axis[0], e.major_axis[1]
    return (e.center[0] + math.cos(t) * mx - math.sin(t) * e.ratio * my,
            e.center[1] + math.cos(t) * my + math.sin(t) * e.ratio * mx)


def arc_point(e, a):
    a = math.radians(a)
    return (e.center[0] + e.radius * math.cos(a), e.center[1] + e.radius * math.sin(a))


def ends(e):
    if e.type == ezdxf.entities.boundary_paths.EdgeType.LINE:
        return (e.start[0], e.start[1]), (e.end[0], e.end[1])
    if e.type == ezdxf.entities.boundary_paths.EdgeType.SPLINE:  # clamped: its end control points
        return (e.control_points[0][0], e.control_points[0][1]), (e.control_points[-1][0], e.control_points[-1][1])
    point = arc_point if e.type == ezdxf.entities.boundary_paths.EdgeType.ARC else ellipse_point
    # ezdxf keeps a clockwise edge as the counter-clockwise one from start to end, run backwards.
    a, b = point(e, e.start_angle), point(e, e.end_angle)
    return (a, b) if e.ccw else (b, a)


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print("AUDIT %d %d" % (len(auditor.errors), len(auditor.fixes)))
    for h in doc.modelspace().query("HATCH"):
        print("HATCH %s %d %r %r %d" % (h.dxf.pattern_name, h.dxf.solid_fill, h.dxf.pattern_scale,
                                        h.dxf.pattern_angle, len(h.paths)))
        for p in h.paths:
            if p.type == ezdxf.entities.boundary_paths.BoundaryPathType.POLYLINE:
                print("POLY %d %d" % (p.path_type_flags, len(p.vertices)))
                for v in p.vertices:
                    print("V %r %r %r" % (v[0], v[1], v[2] if len(v) > 2 else 0.0))
            else:
                print("EDGES %d %d" % (p.path_type_flags, len(p.edges)))
                for e in p.edges:
                    (ax, ay), (bx, by) = ends(e)
                    print("E %d %r %r %r %r" % (int(e.type), ax, ay, bx, by))
        lines = h.pattern.lines if h.pattern else []
        print("PATTERN %d" % len(lines))
        for l in lines:
            print("L " + " ".join(repr(float(v)) for v in
                                  [l.angle, l.base_point[0], l.base_point[1], l.offset[0], l.offset[1]] + list(l.dash_length_items)))


if __name__ == "__main__":
    main(sys.argv[1])
