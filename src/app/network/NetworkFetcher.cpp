/*
 * Performs one GET per call, limited in size, and hands back its body as text or nothing. One
 * shared access manager sends the requests. Three handlers on each reply share a body buffer and a
 * refused flag: two collect data and may abort, and the finished handler alone judges the outcome
 * and calls done.
 */
#include "app/network/NetworkFetcher.h"

#include "app/UpdateCheck.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <memory>

namespace {

// Neither keeps nor hands out cookies: redirect hops read the manager's jar whatever the
// request's cookie settings say.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QNetworkAccessManager &network()
{
    static QPointer<QNetworkAccessManager> manager;
    // The application owns the manager, and the QPointer turns null when it is deleted, so a later
    // call makes a new one instead of using a dangling pointer.
    if (!manager) {
        manager = new QNetworkAccessManager(qApp);
        manager->setCookieJar(new NoCookies(manager));
        // Redirects from http to https are followed, those from https to http are not.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // No credentials of the user's are ever offered: an authenticator left empty fails.
        QObject::connect(manager, &QNetworkAccessManager::authenticationRequired, manager,
                         [](QNetworkReply *, QAuthenticator *) {});
        QObject::connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, manager,
                         [](const QNetworkProxy &, QAuthenticator *) {});
    }
    return *manager;
}

class Fetcher final : public UpdateFetcher {
public:
    void fetchVersionText(const QUrl &url, int timeoutMs, std::function<void(std::optional<QString>)> done) override;
};

} // namespace

void Fetcher::fetchVersionText(const QUrl &url, int timeoutMs, std::function<void(std::optional<QString>)> done)
{
    using namespace UpdateCheck;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("Accept-Language", acceptLanguage);

    QNetworkReply *reply = network().get(request);
    // Bounded reads: the socket is not drained faster than the body is looked at.
    reply->setReadBufferSize(16 * 1024);
    auto body = std::make_shared<QByteArray>();
    auto refused = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refused] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // This refuses a large body before reading it, but a reply may declare no length, so
        // readyRead counts the bytes as well.
        if (length.isValid() && length.toLongLong() > bodyCap) {
            *refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refused] {
        if (*refused)
            return;
        // Asks for at most one byte past the cap, enough to tell a full body from one too large:
        // 65,536 bytes pass, 65,537 are refused.
        body->append(reply->read(bodyCap + 1 - body->size()));
        if (body->size() > bodyCap) {
            *refused = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, refused, done = std::move(done)] {
        // The reply is still emitting its signal, so it can't be deleted on the spot. The handlers
        // and what they captured go with it.
        reply->deleteLater();
        // Bytes may still be buffered when the reply finishes.
        if (!*refused && reply->error() == QNetworkReply::NoError)
            body->append(reply->read(bodyCap + 1 - body->size()));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the status attribute is missing and reads as 0, which fails the
        // range test.
        if (*refused || body->size() > bodyCap || reply->error() != QNetworkReply::NoError || status < 200 ||
            status > 299 || body->isEmpty()) {
            done(std::nullopt);
            return;
        }
        // Stateless: a character cut off at the end is an error, not held back for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode does its work when converted to a QString, so hasError means something only after
        // this line.
        QString text = decoder.decode(*body);
        if (decoder.hasError()) {
            done(std::nullopt);
            return;
        }
        done(std::move(text));
    });
}

UpdateFetcher &networkFetcher()
{
    // Lives until the process or module ends; callers don't own it.
    static Fetcher fetcher;
    return fetcher;
}
