/*
 * Runs a modal save dialog and settles the final file name before it closes. The dialog's accept
 * fits the typed name's extension to the first allowed type, asks before replacing, and leaves the
 * path for run to turn into the panel's URL. While a dialog is running its name field holds the
 * current name; before and after that m_name does. A change of the allowed types renames the file
 * and resets the filter through followType.
 */
#include "documents/SavePanel.h"

#include "documents/Prompter.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

// The extension of a name, or empty: a leading point (".hidden") or a trailing one is no
// extension.
QString extensionOf(const QString &name)
{
    // A point at index 0 or at the last index counts as none: "a.b.c" gives "c", while ".hidden"
    // and "name." give nothing.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

// An identifier without a known content type matches no extension. Case is ignored, so "A.PNG" can
// keep its own spelling.
bool isExtensionOf(const QString &extension, const QString &identifier)
{
    const std::optional<ContentType> type = ContentType::fromIdentifier(identifier);
    if (!type)
        return false;
    for (const QString &own : type->extensions)
        if (own.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Confirms the chosen name before the dialog closes: the final extension first, then the
// replace question, which sends the user back to the panel when declined.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget *parent, SavePanel *panel)
        : QFileDialog(parent), m_panel(panel)
    {
    }
    QString chosenPath;

    void accept() override
    {
        // Returning without calling a base accept keeps the dialog open.
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QFileInfo typed(files.first());
        if (typed.isDir()) {
            QFileDialog::accept();  // goes into the folder
            return;
        }
        const QStringList types = m_panel->allowedContentTypes();
        const QString name = types.isEmpty() ? typed.fileName() : SavePanel::nameForType(typed.fileName(), types.first());
        // Built from the final name, not the typed one, so the check below looks at the file that
        // would really be written.
        const QString path = QDir(typed.absolutePath()).filePath(name);
        // exists follows links and is false for a link whose target is gone, so a dangling link
        // needs its own test to be asked about too.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            if (!SavePanel::confirmReplace(name, this))
                return;
        chosenPath = path;
        // Skips QFileDialog::accept, which would work from the typed name again and not from the
        // path settled above.
        QDialog::accept();
    }

private:
    SavePanel *m_panel;
};

} // namespace

SavePanel::SavePanel(QObject *parent)
    : FilePanel(parent)
{
    // Keeps name and filter in step when the types change while the dialog is open.
    connect(this, &FilePanel::allowedContentTypesChanged, this, &SavePanel::followType);
    setRememberedSize(DefaultsStore::forDomain(ToolSettings::applicationDomain()), sizeKey, firstSize);
}

QString SavePanel::nameFieldStringValue() const
{
    if (QFileDialog *running = dialog())
        if (auto *edit = running->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            return edit->text();
    return m_name;
}

void SavePanel::setNameFieldStringValue(const QString &name)
{
    // Stored even while a dialog runs, so the name is there for selectFile when the panel opens.
    m_name = name;
    if (QFileDialog *running = dialog())
        if (auto *edit = running->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(name);
}

// With "png" wanted, "a" becomes "a.png", "a.jpg" becomes "a.png" if jpg belongs to a writable
// type, and "a.v2" becomes "a.v2.png" if v2 belongs to none. The own-type test comes first so that
// an alternative spelling of the right extension is not rewritten.
QString SavePanel::nameForType(const QString &name, const QString &identifier)
{
    const QString wanted = fileExtensionForType(identifier);
    const QString extension = extensionOf(name);
    if (extension.isEmpty())
        return name + QLatin1Char('.') + wanted;
    if (isExtensionOf(extension, identifier))
        return name;
    for (const QString &writable : writableTypes())
        if (isExtensionOf(extension, writable))
            return name.left(name.size() - extension.size()) + wanted;
    return name + QLatin1Char('.') + wanted;
}

bool SavePanel::confirmReplace(const QString &fileName, QWidget *window)
{
    Alert alert;
    alert.message = QStringLiteral("“") + fileName + QStringLiteral("” already exists. Do you want to replace it?");
    alert.buttons = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
    alert.window = window;
    // Button 0 is "Replace", by its place in the list above; reordering the buttons would turn the
    // answer round.
    return Prompter::shared().run(alert).button == 0;
}

void SavePanel::followType()
{
    const QStringList types = allowedContentTypes();
    if (types.isEmpty())
        return;
    const QString name = nameFieldStringValue();
    if (!name.isEmpty())
        setNameFieldStringValue(nameForType(name, types.first()));
    if (QFileDialog *running = dialog()) {
        running->setNameFilters(nameFilters());
        running->selectNameFilter(nameFilter(types.first()));
    }
}

bool SavePanel::run()
{
    auto *saveDialog = new SaveDialog(window(), this);
    makeDialog(saveDialog);
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own question would concern the typed name, before its extension is settled; accept asks
    // instead.
    saveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    saveDialog->selectFile(m_name);
    // The types may have been set before the dialog existed, so name and filter are brought in
    // line once by hand.
    followType();
    const bool accepted = saveDialog->exec() == QDialog::Accepted && !saveDialog->chosenPath.isEmpty();
    keepDialogSize();
    // Read back after a cancel as well, so the typed name is proposed again on the next run.
    m_name = nameFieldStringValue();
    if (accepted) {
        m_url = QUrl::fromLocalFile(saveDialog->chosenPath);
        setDirectory(QFileInfo(saveDialog->chosenPath).absolutePath());
    }
    return accepted;
}
