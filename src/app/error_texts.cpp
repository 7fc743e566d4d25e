/*
 * Turns error codes and library messages into the text of message boxes, mostly in Japanese. The
 * functions keep no state; OpenFailureMessage builds on OpenErrorText, and RecordFailureText on
 * SystemErrorText. Where a known reason is put in front of a library's own words, those words
 * follow in parentheses.
 */
#include "app/error_texts.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

QString OpenErrorText(OpenError error) {
    switch (error) {
        case OpenError::None:
            return {};
        case OpenError::Missing:
            return QString::fromUtf8("ファイルが見つかりません");
        case OpenError::Folder:
            return QString::fromUtf8("フォルダは開けません");
        case OpenError::NoNsfInFolder:
            return QString::fromUtf8("フォルダにNSFファイルがありません");
        case OpenError::NotRegularFile:
            return QString::fromUtf8("通常のファイルではありません");
        case OpenError::Unreadable:
            return QString::fromUtf8("ファイルを読み込めません");
        case OpenError::NotNsf:
            return QString::fromUtf8("NSFファイルではありません");
        case OpenError::Malformed:
            return QString::fromUtf8("NSFファイルが壊れています");
        case OpenError::NoNsfInArchive:
            return QString::fromUtf8("アーカイブにNSFファイルがありません");
        case OpenError::UnreadableList:
            return QString::fromUtf8("プレイリストを読み込めません");
    }
    // The switch has no default, so a compiler can warn about an enumerator without a text; a
    // value outside the enum ends here with an empty string.
    return {};
}

QString SystemErrorText(int error) {
    switch (error) {
        case ENOENT:
            return QString::fromUtf8("フォルダまたはファイルが見つかりません");
        case EACCES:
        case EPERM:
            return QString::fromUtf8("アクセスが拒否されました");
        case ENOSPC:
            return QString::fromUtf8("ディスクの空きがありません");
        case EROFS:
            return QString::fromUtf8("書き込みできない場所です");
        case EISDIR:
            return QString::fromUtf8("フォルダです");
        default:
            // strerror words its text in the locale's encoding, hence the local 8-bit conversion.
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString AudioDeviceErrorText(const std::string& reason) {
    struct Known {
        const char* words;
        const char* text;
    };
    static constexpr Known kKnown[] = {
        {"No such file or directory", "サウンドデバイスが見つかりません"},
        {"No such device", "サウンドデバイスが見つかりません"},
        {"No available audio device", "サウンドデバイスが見つかりません"},
        {"Device or resource busy", "サウンドデバイスは他のプログラムが使用中です"},
        {"Permission denied", "サウンドデバイスへのアクセスが拒否されました"},
    };
    const QString detail = QString::fromStdString(reason);
    for (const Known& known : kKnown) {
        // The words may stand anywhere in the reason, and the first entry that matches wins.
        if (reason.find(known.words) != std::string::npos) {
            return QString::fromUtf8("%1\n(%2)").arg(QString::fromUtf8(known.text), detail);
        }
    }
    return detail;
}

QString OpenFailureMessage(const QString& path, OpenError error) {
    // Both values go into one arg() call, which replaces the markers in a single pass: a file name
    // that contains "%2" stays as it is, where chained calls would put the reason into it.
    return QString::fromUtf8("「%1」を開けませんでした。\n%2")
        .arg(QFileInfo(path).fileName(), OpenErrorText(error));
}

QString RecordFailureText(const RecordResult& result) {
    const QString detail = QString::fromStdString(result.error);
    // Tested before the system error, so this reason wins when both are set.
    if (result.overwritesInput) {
        return QString::fromUtf8("再生中のファイルには上書きできません\n(%1)").arg(detail);
    }
    if (result.systemError != 0) {
        return QString::fromUtf8("%1\n(%2)").arg(SystemErrorText(result.systemError), detail);
    }
    return detail;
}
