/*
 * Opens the library on the first resolve and keeps the handle for later lookups; after a failed
 * open the handle stays null, so the next call tries again.
 */
#include "core/lazylibrary.h"

#include "core/failure.h"

#include <dlfcn.h>

void *LazyLibrary::resolve(const char *symbol)
{
    if (!m_handle) {
        m_handle = ::dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            throw Failure(QStringLiteral("Cannot load %1: %2")
                              .arg(QLatin1String(m_soname), QString::fromLocal8Bit(::dlerror())));
    }
    void *found = ::dlsym(m_handle, symbol);
    if (!found)
        throw Failure(QStringLiteral("%1 has no function %2")
                          .arg(QLatin1String(m_soname), QLatin1String(symbol)));
    return found;
}
