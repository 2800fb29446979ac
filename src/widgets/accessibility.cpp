#include "widgets/accessibility.h"

#include "widgets/menutoolbar.h"
#include "widgets/panel.h"
#include "widgets/splitter.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QMetaMethod>

namespace {

// A panel: named by its accessible name or else its caption; one that acts as a button
// (a swatch) can be pressed, which emits its clicked() signal.
class PanelInterface : public QAccessibleWidget
{
public:
    explicit PanelInterface(Panel *panel) : QAccessibleWidget(panel, panel->accessibleRole())
    {
        if (isButton())
            addControllingSignal(QStringLiteral("clicked()"));
    }

    QString text(QAccessible::Text t) const override
    {
        auto *panel = static_cast<Panel *>(widget());
        if (t == QAccessible::Name) {
            const QString name = panel->accessibleName();
            return name.isEmpty() ? panel->caption().trimmed() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (isButton() && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &action) override
    {
        // Queued: the button may open a modal chooser, and the screen reader's request must
        // return first.
        if (action == pressAction() && isButton() && widget()->isEnabled())
            QMetaObject::invokeMethod(widget(), "clicked", Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    bool isButton() const { return role() == QAccessible::Button; }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Qt asks once per class up the hierarchy; answer only for the object's own class, so
    // a widget of Qt's own keeps Qt's interface.
    if (!object || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (auto *panel = qobject_cast<Panel *>(widget))
        return new PanelInterface(panel);
    if (qobject_cast<MenuToolbar *>(widget))
        return new QAccessibleWidget(widget, QAccessible::ToolBar);
    if (qobject_cast<Splitter *>(widget))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    // The bevel lines are drawn by plain frames, which Qt calls frames like any other.
    if (widget->metaObject() == &QFrame::staticMetaObject) {
        const QFrame::Shape shape = static_cast<QFrame *>(widget)->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine)
            return new QAccessibleWidget(widget, QAccessible::Separator);
    }
    // A window built on a plain QWidget would otherwise be a "client" area, not a window.
    if (widget->isWindow() && widget->metaObject()->superClass() == &QWidget::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

void announceFocus(QWidget *widget)
{
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace Accessibility
