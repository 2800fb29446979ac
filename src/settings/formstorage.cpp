#include "settings/formstorage.h"

#include "core/profile.h"
#include "core/settingsfile.h"
#include "settings/swatches.h"
#include "settings/windowplacement.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

using SettingsLayout::PropertyValue;
using Getter = std::function<PropertyValue()>;
using Setter = std::function<void(const PropertyValue &)>;

struct Accessor
{
    Getter get;
    Setter set;
};

// A layout places a control by its current size, so a restored size needs a new layout pass.
void resizeInLayout(QWidget *control, int width, int height)
{
    control->resize(std::clamp(width, 0, QWIDGETSIZE_MAX), std::clamp(height, 0, QWIDGETSIZE_MAX));
    if (QWidget *parent = control->parentWidget(); parent && parent->layout())
        parent->layout()->invalidate();
}

// The stored font as this screen measures it, so that restoring its point size gives the
// character height for this screen's pixels per inch.
TFont atScreenResolution(const TFont &stored)
{
    TFont font(WindowPlacement::primaryScreen().pixelsPerInch);
    font.setCharset(stored.charset());
    font.setColor(stored.color());
    font.setHeight(stored.height());
    font.setName(stored.name());
    font.setPitch(stored.pitch());
    font.setStyle(stored.style());
    return font;
}

// Restored font sizes are held to what a window can be used with: a damaged size of millions of
// points would make the toolbar's buttons larger than the window, and the user could no longer
// reach the settings page's All Fonts to repair it.
constexpr int SmallestRestoredPoints = 6;
constexpr int LargestRestoredPoints = 72;

TFont withUsableSize(TFont font)
{
    // Size 0 is the face's default size, which is usable.
    const qint64 points = std::abs(qint64(font.size()));
    if (points != 0 && (points < SmallestRestoredPoints || points > LargestRestoredPoints))
        font.setSize(
            int(std::clamp<qint64>(points, SmallestRestoredPoints, LargestRestoredPoints)));
    return font;
}

// The stored properties the window's controls have, by property name: each maps a kind of
// control to the getter and setter of that property's value.
struct PropertyAccess
{
    const char *property;
    std::optional<Accessor> (*bind)(QObject *component);
};

const PropertyAccess Properties[] = {
    {"Width",
     [](QObject *c) -> std::optional<Accessor> {
         auto *w = qobject_cast<QWidget *>(c);
         if (!w)
             return {};
         return Accessor{
             [w] { return PropertyValue(qint32(w->width())); },
             [w](const PropertyValue &v) { resizeInLayout(w, std::get<qint32>(v), w->height()); }};
     }},
    {"Height",
     [](QObject *c) -> std::optional<Accessor> {
         auto *w = qobject_cast<QWidget *>(c);
         if (!w)
             return {};
         return Accessor{
             [w] { return PropertyValue(qint32(w->height())); },
             [w](const PropertyValue &v) { resizeInLayout(w, w->width(), std::get<qint32>(v)); }};
     }},
    {"Checked",
     [](QObject *c) -> std::optional<Accessor> {
         auto *a = qobject_cast<QAction *>(c);
         if (!a)
             return {};
         return Accessor{[a] { return PropertyValue(a->isChecked()); },
                         [a](const PropertyValue &v) { a->setChecked(std::get<bool>(v)); }};
     }},
    {"Enabled",
     [](QObject *c) -> std::optional<Accessor> {
         if (auto *a = qobject_cast<QAction *>(c))
             return Accessor{[a] { return PropertyValue(a->isEnabled()); },
                             [a](const PropertyValue &v) { a->setEnabled(std::get<bool>(v)); }};
         if (auto *w = qobject_cast<QWidget *>(c))
             return Accessor{[w] { return PropertyValue(w->isEnabled()); },
                             [w](const PropertyValue &v) { w->setEnabled(std::get<bool>(v)); }};
         return {};
     }},
    {"Caption",
     [](QObject *c) -> std::optional<Accessor> {
         auto *a = qobject_cast<QAction *>(c);
         if (!a)
             return {};
         return Accessor{[a] { return PropertyValue(a->text()); },
                         [a](const PropertyValue &v) { a->setText(std::get<QString>(v)); }};
     }},
    {"Text",
     [](QObject *c) -> std::optional<Accessor> {
         auto *e = qobject_cast<QLineEdit *>(c);
         if (!e)
             return {};
         // setText signals textChanged only for a different text, which is what lets the
         // title and the button captions follow a restored caption box.
         return Accessor{[e] { return PropertyValue(e->text()); },
                         [e](const PropertyValue &v) { e->setText(std::get<QString>(v)); }};
     }},
    {"Color",
     [](QObject *c) -> std::optional<Accessor> {
         auto *s = qobject_cast<ColourSwatch *>(c);
         if (!s)
             return {};
         return Accessor{[s] { return PropertyValue(qint32(s->colour())); },
                         [s](const PropertyValue &v) { s->setColour(std::get<qint32>(v)); }};
     }},
    {"Font",
     [](QObject *c) -> std::optional<Accessor> {
         auto *s = qobject_cast<FontSwatch *>(c);
         if (!s)
             return {};
         return Accessor{
             [s] { return PropertyValue(atScreenResolution(s->storedFont())); },
             [s](const PropertyValue &v) { s->setStoredFont(withUsableSize(std::get<TFont>(v))); }};
     }},
};

std::optional<Accessor> accessorFor(QObject *component, const QString &property)
{
    for (const PropertyAccess &access : Properties) {
        if (property.compare(QLatin1String(access.property), Qt::CaseInsensitive) == 0)
            return access.bind(component);
    }
    return std::nullopt;
}

} // namespace

FormStorage::FormStorage(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("FormStorage"));
    bind();
}

void FormStorage::bind()
{
    for (const SettingsLayout::StoredProp &prop : SettingsLayout::storedProps()) {
        QObject *component = m_window->findChild<QObject *>(prop.component);
        if (!component)
            continue;
        if (auto access = accessorFor(component, prop.property))
            m_bindings.push_back({&prop, std::move(access->get), std::move(access->set)});
    }
}

QStringList FormStorage::boundEntries() const
{
    QStringList entries;
    for (const Binding &binding : m_bindings)
        entries.append(binding.prop->entry());
    return entries;
}

void FormStorage::RestoreSettings()
{
    m_saved = false;
    const Profile profile(SettingsFile::path());
    if (SettingsLayout::readFormVersion(profile) >= 0) {
        const WindowPlacement::Screen screen = WindowPlacement::primaryScreen();
        const SettingsLayout::RestoredPlacement placement =
            SettingsLayout::readPlacement(profile, WindowPlacement::placementOf(m_window, screen),
                                          screen.size, screen.pixelsPerInch);
        WindowPlacement::apply(m_window, placement, screen);
        restoreProperties(profile);
    }
    m_restored = true;
}

void FormStorage::restoreProperties(const Profile &profile)
{
    // A value that cannot be applied is the file's problem, not the user's: it is skipped and
    // the control keeps what it had.
    for (const Binding &binding : m_bindings) {
        try {
            Value value = binding.get();
            SettingsLayout::restoreProperty(profile, *binding.prop, value);
            binding.set(value);
        } catch (...) {
        }
    }
}

void FormStorage::SaveSettings(bool atDestruction)
{
    // Without a restore the controls hold design values, not the user's: saving them would
    // overwrite the user's file with defaults.
    if (!m_restored)
        return;
    Profile profile(SettingsFile::path());
    const WindowPlacement::Screen screen = WindowPlacement::primaryScreen();
    SettingsLayout::writePlacement(profile, WindowPlacement::placementOf(m_window, screen),
                                   screen.size, screen.pixelsPerInch, atDestruction);
    for (const Binding &binding : m_bindings)
        SettingsLayout::writeProperty(profile, *binding.prop, binding.get());
    profile.save();
    m_saved = true;
}
