// The host's system variables: the line-style configuration.
#ifndef RADEVAD_HOST_QDSYSVAR_H
#define RADEVAD_HOST_QDSYSVAR_H

#include <map>
#include <utility>

class COruSysVar {
public:
    // The system-variable object: it exists from the start; null after RemoveInst.
    static COruSysVar* GetInst();
    // Destroys the object; GetInst then gives null.
    static void RemoveInst();
    // Replaces the object (or its absence) by a fresh one with nothing configured; returns it.
    static COruSysVar* RestoreInst();

    // Non-zero when the line-style number is configured; colour and width are then written.
    int GetLnStlCfg(int number, int& colour, int& width) const;
    void SetLnStlCfg(int number, int colour, int width);
    void ClearLnStlCfg(int number);
    void ClearAllLnStlCfg();

private:
    std::map<int, std::pair<int, int>> m_cfg;
};

#endif
