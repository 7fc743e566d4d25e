/*
 * Reads the command line in two separate steps: RequestOf checks the raw argv and needs no
 * QApplication, while CommandLineFile picks the file to open from Qt's argument list.
 */
#include "app/command_line.h"

#include <QFileInfo>
#include <cstring>

QString CommandLineFile(const QStringList& arguments) {
    if (arguments.size() < 2) return {};
    QString line = arguments.mid(1).join(QLatin1Char(' ')).left(255);
    if (line.startsWith(QLatin1Char('"'))) line = line.mid(1, line.size() - 2);
    // A sole argument is returned even if no such file exists. Several are taken as one path only
    // if that exists: "my" and "song.nsf" become "my song.nsf", else "my" is returned.
    if (arguments.size() == 2 || QFileInfo::exists(line)) return line;
    return arguments.at(1);
}

CommandLineRequest RequestOf(int argc, char** argv) {
    // Only as the sole argument: a file may well be called "-h".
    if (argc != 2) return CommandLineRequest::Run;
    if (std::strcmp(argv[1], "--help") == 0) return CommandLineRequest::Help;
    if (std::strcmp(argv[1], "--version") == 0) return CommandLineRequest::Version;
    return CommandLineRequest::Run;
}

QString UsageText() {
    return QString::fromUtf8(
        "使い方: sorvel [ファイル]\n"
        "NSFファイル、プレイリスト (.m3u .pls)、アーカイブまたはフォルダを開いて演奏します。\n"
        "フォルダはその中のNSFファイルを名前順に演奏します。\n"
        "  --help     この説明を表示して終了します\n"
        "  --version  バージョンを表示して終了します\n");
}

QString VersionText() {
    return QStringLiteral("sorvel " SORVEL_VERSION "\n");
}
