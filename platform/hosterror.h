// The exception a host or platform operation raises when it fails by throwing.
#ifndef RADEVAD_PLATFORM_HOSTERROR_H
#define RADEVAD_PLATFORM_HOSTERROR_H

#include <stdexcept>
#include <string>

class QdHostError : public std::runtime_error {
public:
    explicit QdHostError(const std::string& what) : std::runtime_error(what) {}
};

#endif
