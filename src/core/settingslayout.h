#pragma once

#include "core/tfont.h"
#include "core/valuecodec.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <variant>
#include <vector>

class Profile;

// What the settings file holds and in which order: the window placement keys, then the stored
// properties of the main window's controls, each with its kind. The form storage walks these
// tables with one getter and one setter per entry instead of one code path per key.
namespace SettingsLayout {

enum class Kind
{
    Integer,
    Boolean,
    Text,
    Colour,
    Font
};

// One stored property "Component.Property"; its keys are "Component_Property", or, for a font,
// the seven "Component_Font..." keys.
struct StoredProp
{
    QString component;
    QString property;
    Kind kind;

    QString entry() const { return component + u'.' + property; }
    QStringList keys() const;
};

// The 48 stored properties in the order they are written and restored.
const std::vector<StoredProp> &storedProps();

// The property names of a font's seven keys, in their order: "FontCharset" .. "FontStyle".
const QStringList &fontKeyNames();

// The nine placement keys for a screen size, in the order a first save writes them.
QStringList placementKeys(QSize screen);
// The 90 keys of the stored properties.
QStringList propertyKeys();
// All 99 keys of a first save.
QStringList allKeys(QSize screen);

// A stored property's value: an integer (also a colour), a Boolean, a text, or a font.
using PropertyValue = std::variant<qint32, bool, QString, TFont>;

// Writes the property's key(s) in their written form into the "Settings" section.
void writeProperty(Profile &profile, const StoredProp &prop, const PropertyValue &value);

// Applies whatever the file holds for the property to the value, by the rules of its kind. A
// missing key leaves its part of the value as it was. A font's height is applied before its
// size, so the size decides, at the font's own pixels per inch.
void restoreProperty(const Profile &profile, const StoredProp &prop, PropertyValue &value);

// The window-placement record as stored: flags, show command, the minimized and maximized
// positions (min x, min y, max x, max y) and the normal rectangle (left, top, right, bottom,
// right and bottom exclusive, in workspace coordinates).
struct Placement
{
    qint32 flags = 0;
    qint32 showCmd = ValueCodec::ShowCommandNormal;
    std::array<qint32, 4> minMaxPos{};
    std::array<qint32, 4> normalRect{};

    friend bool operator==(const Placement &, const Placement &) = default;
};

// "FormVersion" with 0 as default; a value below 0 means the file is not to be restored.
qint32 readFormVersion(const Profile &profile);

// The placement as the file would have the window take it.
struct RestoredPlacement
{
    Placement placement;
    // Position and size are applied only when a position was stored, at the current pixels per
    // inch, and the stored rectangle has a width.
    bool applyRect = false;
    ValueCodec::WindowShow show = ValueCodec::WindowShow::Normal;
};

// Reads the placement keys; current is the window's record now and gives the fallbacks.
RestoredPlacement readPlacement(const Profile &profile, const Placement &current, QSize screen,
                                int pixelsPerInch);

// Writes "FormVersion" and the other eight placement keys. "Visible" is "1" only for a save
// that runs as the window is destroyed.
void writePlacement(Profile &profile, const Placement &placement, QSize screen, int pixelsPerInch,
                    bool atDestruction);

} // namespace SettingsLayout
