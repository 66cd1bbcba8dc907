// The system-variable object: one instance that exists from the start, removable and
// restorable by a host or a test.
#include "host/qdsysvar.h"

namespace {

// Built on first use, so that it exists before any caller's static initialisation asks for it.
COruSysVar*& Instance()
{
    static COruSysVar* p = new COruSysVar;
    return p;
}

}  // namespace

COruSysVar* COruSysVar::GetInst() { return Instance(); }

void COruSysVar::RemoveInst()
{
    COruSysVar*& p = Instance();
    delete p;
    p = nullptr;
}

COruSysVar* COruSysVar::RestoreInst()
{
    COruSysVar*& p = Instance();
    delete p;
    p = new COruSysVar;
    return p;
}

int COruSysVar::GetLnStlCfg(int number, int& colour, int& width) const
{
    auto it = m_cfg.find(number);
    if (it == m_cfg.end())
        return 0;
    colour = it->second.first;
    width = it->second.second;
    return 1;
}

void COruSysVar::SetLnStlCfg(int number, int colour, int width) { m_cfg[number] = {colour, width}; }

void COruSysVar::ClearLnStlCfg(int number) { m_cfg.erase(number); }

void COruSysVar::ClearAllLnStlCfg() { m_cfg.clear(); }
