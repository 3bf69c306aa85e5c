#pragma once

// An application-level responder that answers the given selectors and writes down every
// command it receives with the sender's tag and data, as the window controller would read them.

#include "platform/commands/CommandAction.h"
#include "platform/commands/CommandRouter.h"
#include "platform/commands/Responder.h"

#include <QAction>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class RecordingResponder : public Responder {
public:
    struct Received {
        QString selector;
        std::optional<int> tag;
        QVariant data;
        bool hadSender = false;
    };

    explicit RecordingResponder(QStringList selectors) : m_selectors(std::move(selectors))
    {
        m_owner = std::make_unique<QObject>();
        CommandRouter::shared().addApplicationResponder(m_owner.get(), this);
    }
    ~RecordingResponder() override { CommandRouter::shared().removeApplicationResponder(this); }

    bool implements(const QString &selector) const override { return m_selectors.contains(selector); }
    bool validate(const QAction &, bool, ItemUpdate &update) override
    {
        update.checked = ticks;
        return enables;
    }
    void perform(const QString &selector, QAction *sender) override
    {
        received.push_back({selector, sender ? CommandAction::tag(sender) : std::nullopt,
                            sender ? sender->data() : QVariant(), sender != nullptr});
    }

    std::vector<Received> received;
    // What validation gives every item.
    bool enables = true;
    std::optional<bool> ticks;

private:
    QStringList m_selectors;
    std::unique_ptr<QObject> m_owner;
};
