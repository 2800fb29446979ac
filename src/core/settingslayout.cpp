/*
 * Turns window placement and control properties into text under keys of one settings section, and
 * back again. A table built on first use lists the properties, and the key lists and the property
 * reader and writer work from its entries. Writing encodes a typed value and hands the text to the
 * Profile; restoring trims the text, parses it by the entry's kind and leaves the value alone
 * where the key is absent. Placement bypasses the table: its positions are stored twice, under a
 * key for the screen size and under a plain key, and reading tries them in that order.
 */
#include "core/settingslayout.h"

#include "core/profile.h"
#include "core/settingsfile.h"

namespace SettingsLayout {

namespace {

using namespace ValueCodec;

const QString Section = QString::fromLatin1(SettingsFile::Section);

// These names become parts of stored keys, such as "ColourLeft_Color" and "FontLeft_FontName", so
// renaming one orphans the values already saved under it. Their order is also the order of the
// colour and font entries in the table.
const QStringList AreaNames = {QStringLiteral("Toolbar"),   QStringLiteral("Left"),
                               QStringLiteral("Right"),     QStringLiteral("FileBrowse"),
                               QStringLiteral("TagBrowse"), QStringLiteral("Tags"),
                               QStringLiteral("Text")};

QString notebook(int n)
{
    // Pads the number to two digits with zeros: 1 gives "Quil01" and 10 gives "Quil10".
    return QStringLiteral("Quil%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The order of the pushes is the order of the table, and so of propertyKeys(). The notebooks are
// walked once per property, so the ten "Enabled" entries come before the first "Caption".
std::vector<StoredProp> buildStoredProps()
{
    std::vector<StoredProp> props;
    props.push_back({QStringLiteral("SidePanel"), QStringLiteral("Width"), Kind::Integer});
    props.push_back({QStringLiteral("TagList"), QStringLiteral("Height"), Kind::Integer});
    props.push_back({QStringLiteral("MemoAutoFocus"), QStringLiteral("Checked"), Kind::Boolean});
    for (int n = 1; n <= 10; ++n)
        props.push_back({notebook(n), QStringLiteral("Enabled"), Kind::Boolean});
    for (int n = 1; n <= 10; ++n)
        props.push_back({notebook(n), QStringLiteral("Caption"), Kind::Text});
    props.push_back({QStringLiteral("TitleText"), QStringLiteral("Text"), Kind::Text});
    // The component here is the notebook name with "Text" added, which gives keys such as
    // "Quil01Text_Text", distinct from "Quil01_Caption".
    for (int n = 1; n <= 10; ++n)
        props.push_back({notebook(n) + QStringLiteral("Text"), QStringLiteral("Text"), Kind::Text});
    for (const QString &area : AreaNames)
        props.push_back({QStringLiteral("Colour") + area, QStringLiteral("Color"), Kind::Colour});
    for (const QString &area : AreaNames)
        props.push_back({QStringLiteral("Font") + area, QStringLiteral("Font"), Kind::Font});
    return props;
}

// The value's written form after the trim every restored value gets, or nothing when absent.
std::optional<QString> readTrimmed(const Profile &profile, const QString &key)
{
    if (auto value = profile.value(Section, key))
        return trimText(*value);
    return std::nullopt;
}

// The fallback stands in only for an absent key. A key that is present goes through parseInteger
// even when its text is empty after the trim.
qint32 readInteger(const Profile &profile, const QString &key, qint32 fallback)
{
    const auto value = readTrimmed(profile, key);
    return value ? parseInteger(*value) : fallback;
}

void writeFont(Profile &profile, const QString &prefix, const TFont &font)
{
    // The indexes below rely on the order of fontKeyNames(), as do those in restoreFont().
    // Reordering that list without changing both functions would store and read values under the
    // wrong names.
    const QStringList &names = fontKeyNames();
    profile.writeString(Section, QString(prefix + names[0]), encodeInteger(font.charset()));
    profile.writeString(Section, QString(prefix + names[1]), encodeColor(font.color()));
    profile.writeString(Section, QString(prefix + names[2]), encodeInteger(font.height()));
    profile.writeString(Section, QString(prefix + names[3]), encodeText(font.name()));
    profile.writeString(Section, QString(prefix + names[4]), encodePitch(font.pitch()));
    profile.writeString(Section, QString(prefix + names[5]), encodeInteger(font.size()));
    profile.writeString(Section, QString(prefix + names[6]), encodeStyle(font.style()));
}

// Each key is looked up on its own, so a file holding only some of the seven changes just those
// parts of the font.
void restoreFont(const Profile &profile, const QString &prefix, TFont &font)
{
    const QStringList &names = fontKeyNames();
    if (const auto value = readTrimmed(profile, prefix + names[0]))
        font.setCharset(parseInteger(*value));
    if (const auto value = readTrimmed(profile, prefix + names[1]))
        font.setColor(parseColor(*value));
    if (const auto value = readTrimmed(profile, prefix + names[2]))
        font.setHeight(parseInteger(*value));
    if (const auto value = readTrimmed(profile, prefix + names[3])) {
        // A name or pitch the parser gives no result for is skipped like a missing key, and the
        // font keeps the one it had.
        if (const auto name = parseFontName(*value))
            font.setName(*name);
    }
    if (const auto value = readTrimmed(profile, prefix + names[4])) {
        if (const auto pitch = parsePitch(*value))
            font.setPitch(*pitch);
    }
    if (const auto value = readTrimmed(profile, prefix + names[5]))
        font.setSize(parseInteger(*value));
    if (const auto value = readTrimmed(profile, prefix + names[6]))
        font.setStyle(parseStyle(*value));
}

} // namespace

QStringList StoredProp::keys() const
{
    // A font's property name plays no part in its keys: "SidePanel" with "Width" gives the single
    // key "SidePanel_Width", while "FontLeft" gives "FontLeft_FontCharset" to
    // "FontLeft_FontStyle".
    if (kind != Kind::Font)
        return {component + u'_' + property};
    QStringList keys;
    for (const QString &name : fontKeyNames())
        keys.append(component + u'_' + name);
    return keys;
}

const std::vector<StoredProp> &storedProps()
{
    // Built by the first call and kept until the program ends, so callers may hold on to the
    // reference and to its entries.
    static const std::vector<StoredProp> props = buildStoredProps();
    return props;
}

const QStringList &fontKeyNames()
{
    static const QStringList names = {QStringLiteral("FontCharset"), QStringLiteral("FontColor"),
                                      QStringLiteral("FontHeight"),  QStringLiteral("FontName"),
                                      QStringLiteral("FontPitch"),   QStringLiteral("FontSize"),
                                      QStringLiteral("FontStyle")};
    return names;
}

// writePlacement() pairs these keys with its values by position, so a key added, removed or moved
// here needs the same change there.
QStringList placementKeys(QSize screen)
{
    return {QStringLiteral("FormVersion"),   QStringLiteral("Flags"),
            QStringLiteral("ShowCmd"),       QStringLiteral("PixelsPerInch"),
            taggedKey(u"MinMaxPos", screen), QStringLiteral("MinMaxPos"),
            taggedKey(u"NormPos", screen),   QStringLiteral("NormPos"),
            QStringLiteral("Visible")};
}

QStringList propertyKeys()
{
    QStringList keys;
    for (const StoredProp &prop : storedProps())
        keys += prop.keys();
    return keys;
}

QStringList allKeys(QSize screen)
{
    return placementKeys(screen) + propertyKeys();
}

// The value must already hold the type that belongs to the property's kind, qint32 for both
// Integer and Colour; std::get throws std::bad_variant_access otherwise.
void writeProperty(Profile &profile, const StoredProp &prop, const PropertyValue &value)
{
    const QString key = prop.component + u'_' + prop.property;
    switch (prop.kind) {
    case Kind::Integer:
        profile.writeString(Section, key, encodeInteger(std::get<qint32>(value)));
        break;
    case Kind::Colour:
        profile.writeString(Section, key, encodeColor(std::get<qint32>(value)));
        break;
    case Kind::Boolean:
        profile.writeString(Section, key, encodeBoolean(std::get<bool>(value)));
        break;
    case Kind::Text:
        profile.writeString(Section, key, encodeText(std::get<QString>(value)));
        break;
    case Kind::Font:
        writeFont(profile, prop.component + u'_', std::get<TFont>(value));
        break;
    }
}

void restoreProperty(const Profile &profile, const StoredProp &prop, PropertyValue &value)
{
    // A font is changed in place, part by part, so the variant must hold a TFont on entry. The
    // other kinds are assigned whole.
    if (prop.kind == Kind::Font) {
        restoreFont(profile, prop.component + u'_', std::get<TFont>(value));
        return;
    }
    const auto text = readTrimmed(profile, prop.component + u'_' + prop.property);
    if (!text)
        return;
    switch (prop.kind) {
    case Kind::Integer:
        value = parseInteger(*text);
        break;
    case Kind::Colour:
        value = parseColor(*text);
        break;
    case Kind::Boolean:
        // Text that parseBoolean gives no result for leaves the earlier value standing.
        if (const auto flag = parseBoolean(*text))
            value = *flag;
        break;
    case Kind::Text:
        value = parseText(*text);
        break;
    // Fonts have returned above; the case is here so that the switch names every Kind.
    case Kind::Font:
        break;
    }
}

qint32 readFormVersion(const Profile &profile)
{
    return readInteger(profile, QStringLiteral("FormVersion"), 0);
}

RestoredPlacement readPlacement(const Profile &profile, const Placement &current, QSize screen,
                                int pixelsPerInch)
{
    RestoredPlacement restored;
    Placement &placement = restored.placement;
    placement = current;
    placement.flags = readInteger(profile, QStringLiteral("Flags"), current.flags);

    // The plain key holds the last save at any screen size; the tagged one wins for this size.
    auto readPosition = [&](const QString &key) {
        // An absent tagged key and one that is blank after the trim both become an empty string,
        // so either leads to the plain key.
        QString value = readTrimmed(profile, taggedKey(key, screen)).value_or(QString());
        if (value.isEmpty())
            value = readTrimmed(profile, key).value_or(QString());
        return value;
    };
    const QString minMax = readPosition(QStringLiteral("MinMaxPos"));
    if (!minMax.isEmpty())
        placement.minMaxPos = parseQuad(minMax, {0, 0, 0, 0});
    const QString normal = readPosition(QStringLiteral("NormPos"));
    if (!normal.isEmpty())
        placement.normalRect = parseQuad(normal, current.normalRect);

    // A file without this key counts as saved at the current pixels per inch, so its absence does
    // not block the rectangle. A stored 96 read at 120 does.
    const qint32 storedPixelsPerInch =
        readInteger(profile, QStringLiteral("PixelsPerInch"), pixelsPerInch);
    // When only "MinMaxPos" was stored, the width test runs on the window's current rectangle,
    // copied in above. A left of 100 and a right of 900 pass; a right of 100 does not.
    restored.applyRect = (!minMax.isEmpty() || !normal.isEmpty()) &&
                         storedPixelsPerInch == pixelsPerInch &&
                         placement.normalRect[2] > placement.normalRect[0];

    // Unlike the flags, a missing show command becomes 0 and does not fall back to the window's
    // current one.
    placement.showCmd = readInteger(profile, QStringLiteral("ShowCmd"), 0);
    restored.show = windowShowFromShowCmd(placement.showCmd);
    return restored;
}

void writePlacement(Profile &profile, const Placement &placement, QSize screen, int pixelsPerInch,
                    bool atDestruction)
{
    const QStringList keys = placementKeys(screen);
    const QString minMax = encodeQuad(placement.minMaxPos);
    const QString normal = encodeQuad(placement.normalRect);
    // Must match placementKeys() in order and length, since the loop below indexes both lists by
    // the keys' count. Each position appears twice in a row, for its tagged and its plain key,
    // which lets a later start at another screen size still find the last save.
    const QStringList values = {encodeInteger(0),
                                encodeInteger(placement.flags),
                                encodeInteger(placement.showCmd),
                                encodeInteger(pixelsPerInch),
                                minMax,
                                minMax,
                                normal,
                                normal,
                                atDestruction ? QStringLiteral("1") : QStringLiteral("0")};
    for (qsizetype i = 0; i < keys.size(); ++i)
        profile.writeString(Section, keys[i], values[i]);
}

} // namespace SettingsLayout
