#pragma once

#include "core/tcolor.h"

#include <QFlags>
#include <QString>

// A font as the settings file and the appearance areas keep it: face name, height, style,
// pitch, character set and colour, exactly as chosen or restored, whatever the desktop ends up
// drawing. Height and Size are two views of one value, linked by the screen's pixels per inch.
class TFont
{
public:
    enum class Pitch
    {
        fpDefault,
        fpVariable,
        fpFixed
    };
    enum StyleFlag
    {
        fsBold = 0x1,
        fsItalic = 0x2,
        fsUnderline = 0x4,
        fsStrikeOut = 0x8
    };
    Q_DECLARE_FLAGS(Style, StyleFlag)

    static constexpr int DEFAULT_CHARSET = 1;
    static constexpr int MaxNameLength = 31;
    static constexpr int DefaultPixelsPerInch = 96;

    explicit TFont(int pixelsPerInch = DefaultPixelsPerInch);

    // The main window's font, 8 points: "MS Sans Serif", height -11 at 96 pixels per inch.
    static TFont mainWindowFont(int pixelsPerInch = DefaultPixelsPerInch);

    int charset() const { return m_charset; }
    // A character set outside 0..255 does not exist; such a value leaves the font unchanged.
    void setCharset(int charset);

    TColor color() const { return m_color; }
    void setColor(TColor color) { m_color = color; }

    // Pixels; negative for the character height, positive for the cell height.
    int height() const { return m_height; }
    void setHeight(int height) { m_height = height; }

    QString name() const { return m_name; }
    // Longer face names are cut to 31 characters, the most a face name can hold.
    void setName(const QString &name);

    Pitch pitch() const { return m_pitch; }
    void setPitch(Pitch pitch) { m_pitch = pitch; }

    // Points, derived from the height: -round(height * 72 / pixelsPerInch).
    int size() const;
    // Sets the height to -round(points * pixelsPerInch / 72), held within 32 bits.
    void setSize(int points);

    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }

    int pixelsPerInch() const { return m_pixelsPerInch; }

    friend bool operator==(const TFont &, const TFont &) = default;

private:
    int m_pixelsPerInch;
    int m_charset = DEFAULT_CHARSET;
    TColor m_color = clWindowText;
    int m_height = 0;
    QString m_name;
    Pitch m_pitch = Pitch::fpDefault;
    Style m_style;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::Style)
