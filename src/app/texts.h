#pragma once

// Command numbers and texts of the windows, menus and accelerators. The
// texts are UTF-8 and shown exactly as written.
namespace cmd {
inline constexpr int kExit = 2;
inline constexpr int kOpen = 40001;
inline constexpr int kNextSong = 40003;
inline constexpr int kPreviousSong = 40004;
inline constexpr int kTenAhead = 40005;
inline constexpr int kTenBack = 40006;
inline constexpr int kTenBackKey = 40007;  // the Down accelerator's own number
inline constexpr int kMute = 40008;
inline constexpr int kSettings = 40011;
inline constexpr int kMemoryDump = 40012;
inline constexpr int kSaveDump = 40013;
inline constexpr int kRecord = 40014;
inline constexpr int kWaveform = 40015;
}  // namespace cmd

namespace text {
inline constexpr const char* kMainCaption = "Sorvel Ver 0.1";
inline constexpr const char* kPlayingTime = "演奏時間";
inline constexpr const char* kSongPlaying = "演奏中の曲";
inline constexpr const char* kTitle = "タイトル";
inline constexpr const char* kComposer = "作曲者";
inline constexpr const char* kMaker = "メーカー";
inline constexpr const char* kSongCount = "全曲数";
inline constexpr const char* kExpansion = "拡張音源";

inline constexpr const char* kFileMenu = "ファイル";
inline constexpr const char* kLoadNsf = "NSFデータ読込";
inline constexpr const char* kRecordWav = "WAVファイル録音";
inline constexpr const char* kExit = "終了";
inline constexpr const char* kPlayMenu = "演奏";
inline constexpr const char* kMute = "ミュート";
inline constexpr const char* kNextSong = "次の曲　　　　→";
inline constexpr const char* kPreviousSong = "前の曲　　　　←";
inline constexpr const char* kTenAhead = "10個先の曲　↑";
inline constexpr const char* kTenBack = "10個前の曲　↓";
inline constexpr const char* kSettings = "設定";
inline constexpr const char* kOptionsMenu = "オプション";
inline constexpr const char* kMemoryDump = "メモリダンプ";
inline constexpr const char* kWaveform = "サウンド出力波形";

// Qt separates a filter's patterns with spaces, so the list shows them so.
// The archives are those the extractor reads by their own extension.
inline constexpr const char* kOpenFilters =
    "All Supported Files (*.nsf *.nsfe *.m3u *.pls *.zip *.lzh *.lha *.rar *.cab *.7z *.tar *.tgz *.tar.gz "
    "*.tar.bz2 *.tar.xz);;NSF File (*.nsf *.nsfe);;Archive Files (*.zip *.lzh *.lha *.rar *.cab *.7z *.tar "
    "*.tgz *.tar.gz *.tar.bz2 *.tar.xz);;All Files (*.*)";

inline constexpr const char* kSoundSettings = "サウンド設定";
inline constexpr const char* kChannelOutput = "チャンネル出力";
inline constexpr const char* kSoundEngine = "サウンドエンジン";
inline constexpr const char* kEngineNormal = "ノーマル";
inline constexpr const char* kEngineHardware = "ハードウェア";
inline constexpr const char* kEngineMidi = "MIDI";
inline constexpr const char* kEngineDisabled = "無効";
// The software engine's band-limited output through the console's filter.
inline constexpr const char* kCleanOutput = "クリーン出力";
// The clean output's filter: the Famicom's output circuit or the NES's.
inline constexpr const char* kFilterFamicom = "ファミコン";
inline constexpr const char* kFilterNes = "NES";

inline constexpr const char* kMemoryDumpCaption = "メモリダンプ";
inline constexpr const char* kAddress = "アドレス：";
inline constexpr const char* kSave = "保存";
inline constexpr const char* kDumpFilters = "ダンプ結果バイナリファイル (*.bin);;All Files (*.*)";
inline constexpr const char* kDumpFileName = "mem.bin";

inline constexpr const char* kRecordCaption = "WAVファイル保存";
inline constexpr const char* kFileName = "ファイル名";
inline constexpr const char* kBrowse = "....";
inline constexpr const char* kSeconds = "時間(秒)";
inline constexpr const char* kFadeOut = "曲末をフェードアウトさせる";
inline constexpr const char* kOk = "OK";
inline constexpr const char* kRecording = "WAVファイルに録音しています…";
inline constexpr const char* kStopRecording = "中止";
inline constexpr const char* kWavFilters = "WAV File (*.wav);;All Files (*.*)";
inline constexpr const char* kMidiFilters = "MIDI File (*.mid);;All Files (*.*)";
}  // namespace text
