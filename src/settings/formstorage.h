#pragma once

#include "core/settingslayout.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

class Profile;
class QWidget;

// The main window's settings store: reads the settings file into the window's placement and
// its stored controls when the window is first shown, and writes them back when it closes.
// The stored-property list is bound to the controls once, by their names, so restore and save
// are one walk over a table of getters and setters.
class FormStorage : public QObject
{
    Q_OBJECT
public:
    // Binds the list to the window's controls; the window owns the store.
    explicit FormStorage(QWidget *window);

    // Reads the file. A file whose layout version is below 0 restores nothing; either way the
    // store is then ready to save.
    void RestoreSettings();
    // Writes the file, after a restore only. Throws the Failure "Unable to write to
    // Quillane.ini" when the file cannot be written; the old file is then left as it was.
    void SaveSettings(bool atDestruction);

    // Whether a save has completed since the last restore.
    bool saved() const { return m_saved; }

    // The entries of the list that found their control and property, in list order.
    QStringList boundEntries() const;

private:
    using Value = SettingsLayout::PropertyValue;
    struct Binding
    {
        const SettingsLayout::StoredProp *prop;
        std::function<Value()> get;
        std::function<void(const Value &)> set;
    };

    void bind();
    void restoreProperties(const Profile &profile);

    QWidget *m_window;
    std::vector<Binding> m_bindings;
    bool m_restored = false;
    bool m_saved = false;
};
