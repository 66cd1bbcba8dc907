// The host's system variables: the line-style configuration.
#ifndef RADEVAD_HOST_QDSYSVAR_H
#define RADEVAD_HOST_QDSYSVAR_H

#include <map>
#include <utility>

class COruSysVar {
public:
    // The system-variable object, or null after RemoveInst.
    static COruSysVar* GetInst();
    // Removes the object (GetInst then gives null) and brings a fresh one back.
    static void RemoveInst();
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
