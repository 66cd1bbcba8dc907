// NumArgs, the one check of the numbers a caller gives an export. A NaN or an infinity means
// nothing as a coordinate, a length, an angle or a factor, and a drawing that took one would keep
// it for good (no drawing file and no writer takes it), so every export that takes a number makes
// this check first, before anything else is done:
//
//     if (!radevad_detail::FiniteArgs("DrawLine", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}))
//         return 0;
//
// A refused call returns its failure value (an export without a result does nothing), creates
// and changes nothing, traces nothing, and the last error names the call and the argument:
// "DrawLine: y2 is nan, not a finite number". Finite values pass unchanged and unchecked
// otherwise: what the library does with them is what it always did.
#ifndef RADEVAD_CORE_NUMARG_H
#define RADEVAD_CORE_NUMARG_H

#include <cmath>
#include <initializer_list>

namespace radevad_detail {

// One number argument of an export: its name as the header declares it, and its value.
struct NumArg {
    const char* name;
    double value;
};

// Keeps the reason "CALL: NAME is nan, not a finite number" (or inf, -inf).
void FailNotFinite(const char* call, const NumArg& arg);

// True when every value is finite; else false, with the reason of the first that is not kept.
inline bool FiniteArgs(const char* call, std::initializer_list<NumArg> args)
{
    for (const NumArg& a : args) {
        if (!std::isfinite(a.value)) {
            FailNotFinite(call, a);
            return false;
        }
    }
    return true;
}

}  // namespace radevad_detail

#endif
