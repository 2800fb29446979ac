#pragma once

#include <QProxyStyle>

// The application style with a focus mark that can always be seen. Fusion draws the mark of a
// list entry, a button or a swatch only after a Tab (not after a click or when the program
// moves the focus), in a colour that all but vanishes on a selected entry or in a dark
// palette, and shows no focus at all on an empty list. Here the mark is a solid frame in the
// palette's highlight colour, or in whichever colour stands out from what lies under it.
class FocusMarkStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // On the style the application would use otherwise.
    FocusMarkStyle();
    // On the named style.
    explicit FocusMarkStyle(const QString &baseStyleName);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

    // Makes the application style this one, once; a style already set is kept.
    static void install();

    // The colour of a focus mark drawn over background with palette: the highlight colour,
    // else the highlighted text's, else black or white.
    static QColor markColour(const QPalette &palette, const QColor &background);
    // The contrast ratio of two colours as WCAG counts it, 1 to 21; a mark needs 3.
    static double contrast(const QColor &a, const QColor &b);
};
