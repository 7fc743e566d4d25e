#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>

class CNSF;
class CPLAYLIST;

// Media keys and desktop widgets reach the player through MPRIS on the
// session bus: play and pause (the output stream stopped and restarted),
// the next and previous song or list entry, and what plays (title, artist,
// song number, length, elapsed time). Registers itself as
// org.mpris.MediaPlayer2.sorvel for as long as it lives; without a bus it
// does nothing.
class Mpris : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> raise;
        std::function<void()> quit;
        std::function<void(const QString& path)> open;
    };

    static constexpr const char* kService = "org.mpris.MediaPlayer2.sorvel";
    static constexpr const char* kPath = "/org/mpris/MediaPlayer2";

    Mpris(CNSF& player, CPLAYLIST& playlist, QDBusConnection bus, Actions actions);
    ~Mpris() override;

    bool Registered() const { return registered_; }

    // What the adaptors answer.
    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    qlonglong Position() const;
    void Play();
    void Pause();
    void PlayPause();
    void Step(int by);
    void Raise() const;
    void Quit() const;
    void OpenUri(const QString& uri) const;

private:
    // Tells the bus what changed since the last look.
    void Announce();

    CNSF& player_;
    CPLAYLIST& playlist_;
    QDBusConnection bus_;
    Actions actions_;
    bool registered_ = false;
    QTimer watch_;
    QString lastStatus_;
    QVariantMap lastMetadata_;
};

// org.mpris.MediaPlayer2: the program itself.
class MprisRoot : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRoot(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QStringLiteral("Sorvel"); }
    QString DesktopEntry() const { return QStringLiteral("org.sorvel.Sorvel"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const;

public slots:
    void Raise() { mpris_->Raise(); }
    void Quit() { mpris_->Quit(); }

private:
    Mpris* mpris_;
};

// org.mpris.MediaPlayer2.Player: what plays and its controls.
class MprisPlayer : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(bool CanGoNext READ Yes)
    Q_PROPERTY(bool CanGoPrevious READ Yes)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)

public:
    explicit MprisPlayer(Mpris* mpris) : QDBusAbstractAdaptor(mpris), mpris_(mpris) {}
    QString PlaybackStatus() const { return mpris_->PlaybackStatus(); }
    QVariantMap Metadata() const { return mpris_->Metadata(); }
    qlonglong Position() const { return mpris_->Position(); }
    double Rate() const { return 1.0; }
    double Volume() const { return 1.0; }
    bool Yes() const { return true; }
    bool No() const { return false; }

public slots:
    void Next() { mpris_->Step(1); }
    void Previous() { mpris_->Step(-1); }
    void Pause() { mpris_->Pause(); }
    void PlayPause() { mpris_->PlayPause(); }
    void Stop() { mpris_->Pause(); }
    void Play() { mpris_->Play(); }
    void Seek(qlonglong /*offset*/) {}
    void SetPosition(const QDBusObjectPath& /*track*/, qlonglong /*position*/) {}
    void OpenUri(const QString& uri) { mpris_->OpenUri(uri); }

signals:
    void Seeked(qlonglong position);

private:
    Mpris* mpris_;
};
