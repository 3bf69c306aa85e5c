#pragma once

#include "documents/FilePanel.h"

#include <QList>
#include <QUrl>

// The panel that asks for files or folders to open.
class OpenPanel : public FilePanel {
    Q_OBJECT

public:
    explicit OpenPanel(QObject *parent = nullptr);

    bool canChooseFiles() const { return m_files; }
    void setCanChooseFiles(bool can) { m_files = can; }
    bool canChooseDirectories() const { return m_directories; }
    void setCanChooseDirectories(bool can) { m_directories = can; }
    bool allowsMultipleSelection() const { return m_multiple; }
    void setAllowsMultipleSelection(bool allows) { m_multiple = allows; }
    // Whether the panel offers to make a new folder.
    bool canCreateDirectories() const { return m_createDirectories; }
    void setCanCreateDirectories(bool can) { m_createDirectories = can; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt) { m_prompt = prompt; }

    // Shows the panel and waits: true when the user chose something (then urls() holds it).
    virtual bool run();
    QList<QUrl> urls() const { return m_urls; }

protected:
    void setURLs(const QList<QUrl> &urls) { m_urls = urls; }

private:
    bool m_files = true;
    bool m_directories = false;
    bool m_multiple = false;
    bool m_createDirectories = true;
    QString m_message;
    QString m_prompt;
    QList<QUrl> m_urls;
};
