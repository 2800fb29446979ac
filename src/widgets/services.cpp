#include "widgets/services.h"

#include <QtGlobal>

SystemServices::~SystemServices() = default;

namespace {
SystemServices *g_installed = nullptr;
}

SystemServices &SystemServices::instance()
{
    // A box shown without services would be a programming error, not a user's: it must not
    // pass for a silent "No".
    if (!g_installed)
        qFatal("no system services installed");
    return *g_installed;
}

void SystemServices::install(SystemServices *services)
{
    g_installed = services;
}
