/*
 * Builds the expected log by appending lines in the order the converter prints them. Each function
 * adds one stretch to the caller's ExpectedLines, so the calls must follow the run: file checks,
 * header pass, header values, exclusives, finish. The lines between these stretches, and any
 * refusal that cuts a run short, are left to the oracle of each format. With `reset` set, every
 * step that touches the CM6 file drops out.
 */
#include "tests/support/expected_lines.h"

#include "tests/support/documented_areas.h"
#include "tests/support/test_support.h"

namespace noza::test {

// Only this path converts to Shift-JIS; value() stores its text as given, so Japanese text passed
// there would stay UTF-8.
void ExpectedLines::say(std::string_view utf8) { lines.push_back(sjis(utf8)); }

void fileChecksFromPath(ExpectedLines& log, const Switches& s, const std::string& cm6) {
    log.step("＞ＲＣＰファイルのファイルパス解析処理開始", "FILE_PATH;", "");
    // Does not depend on `reset`: the name is still made and logged when the CM6 file is never
    // opened.
    if (s.nameFromSong) {
        log.step("＞ＣＭ６ファイル名の自動生成処理開始", "FILE_NAME;", cm6);
    }
    if (!s.reset) {
        log.step("＞ＣＭ６ファイルのオープン処理開始", "OPEN_FILE;", cm6);
        log.say("＞ＣＭ６ファイル構造のチェック処理．．．");
        log.say("＞ＣＭ６ファイルの読み込み処理開始");
        log.value("READ_FILE;", cm6);
        log.say("＞ＣＭ６ファイルのヘッダチェック処理開始");
        log.done();
        log.step("＞ＣＭ６ファイルのクローズ処理開始", "CLOSE_FILE;", cm6);
    }
    log.step("＞ＲＣＰファイルのクローズ処理開始", "CLOSE_FILE;", rcpName);
    log.say("＞作業ファイルのチェック処理．．．");
    log.step("＞作業ファイルのオープン処理開始", "OPEN_FILE;", workName);
    log.step("＞作業ファイルの書き込み処理開始", "WRITE_FILE;", workName);
    log.step("＞作業ファイルのクローズ処理開始", "CLOSE_FILE;", workName);
}

void headerPassFiles(ExpectedLines& log, const Switches& s, const std::string& cm6) {
    log.say("＞各ファイルの変換組込み処理．．．");
    log.step("＞ＲＣＰファイルのオープン処理開始", "OPEN_FILE;", rcpName);
    if (!s.reset) {
        log.step("＞ＣＭ６ファイルのオープン処理開始", "OPEN_FILE;", cm6);
    }
    log.step("＞作業ファイルのオープン処理開始", "OPEN_FILE;", workName);
    log.value("", "");
    log.say("もう少しまっててね、お兄ちゃん。");
    log.value("", "");
    log.say("＞ＲＣＰファイルの読み込み処理開始");
    // The reads and the write get no end line here; their steps stay open while the header and
    // tracks are logged.
    log.value("READ_FILE;", rcpName);
    if (!s.reset) {
        log.say("＞ＣＭ６ファイルの読み込み処理開始");
        log.value("READ_FILE;", cm6);
    }
    log.say("＞作業ファイルの書き込み処理開始");
    log.value("WRITE_FILE;", workName);
}

// The values arrive already formatted, since nothing is padded or converted here: expected_log
// passes a tempo of 120 as "78h".
void headerValues(ExpectedLines& log, std::string_view title, std::string_view tempo, std::string_view trackCount) {
    log.say("＞タイトル名の手前までベタコピー処理開始");
    log.done();
    log.step("＞タイトル名の取得処理開始", "TITLE;", title);
    log.say("＞ＴＥＭＰＯの手前までベタコピー処理開始");
    log.done();
    log.step("＞ＴＥＭＰＯの取得処理開始", "TEMPO;", tempo);
    log.say("＞ファイル名の手前までベタコピー処理開始");
    log.done();
    log.say("＞ファイル名の部分を削除した書き込み処理開始");
    log.done();
    log.say("＞トラック数の取得処理．．．");
    log.say("＞トラック数の手前までベタコピー開始");
    log.done();
    log.step("＞トラック数の取得処理開始", "TOTAL_TRACK;", trackCount);
}

bool exclusiveOpening(ExpectedLines& log, const Switches& s) {
    log.say("＞トラックエクスクルーシブの挿入処理開始");
    const bool report = s.addressReport && !s.reset;
    if (report) {
        log.step("＞内部アドレス変換状況ファイルのオープン処理開始", "OPEN_FILE;", reportName);
        log.say("＞内部アドレス変換状況ファイルの書き込み処理開始");
        log.value("WRITE_FILE;", reportName);
    }
    if (!s.reset) {
        for (const DocumentedArea& area : documentedAreas) {
            // The first area of length zero ends the table. Areas whose high byte is "--" are
            // still logged, though expected_log counts no block for them.
            if (std::stoul(std::string(area.length), nullptr, 16) == 0) break;
            log.value("ADDRESS;(", std::string(area.high) + area.middle + area.low + ")h:" + area.memo);
        }
    }
    return report;
}

void exclusiveClosing(ExpectedLines& log, bool report) {
    if (report) {
        // Ends the report's write step, which exclusiveOpening left open.
        log.done();
        log.step("＞内部アドレス変換状況ファイルのクローズ処理開始", "CLOSE_FILE;", reportName);
    }
}

void finishingLines(ExpectedLines& log, const Switches& s, const std::string& cm6) {
    log.say("＞全部のデータの終わりまでベタコピー処理開始");
    // Four ends in a row whatever the switches, although headerPassFiles starts one read fewer
    // under `reset`.
    for (int i = 0; i < 4; ++i) log.done();
    log.say("＞作業ファイルのクローズ処理開始");
    log.value("CLOSE_FILE;", workName);
    if (!s.reset) {
        log.say("＞ＣＭ６ファイルのクローズ処理開始");
        log.value("CLOSE_FILE;", cm6);
    }
    // One end serves both closes above, which is why they do not use step().
    log.done();
    log.step("＞ＲＣＰファイルのクローズ処理開始", "CLOSE_FILE;", rcpName);
    if (s.keep) {
        log.say("ＲＣＰのファイル名はかえなかったよぉ、NOZA.RCPになっちゃってるからね。");
    } else {
        // The song must give up its name before the work file can take it.
        log.step("＞変換元ファイルの名前変更処理開始", "RENAME_FILE;", rcpName + " AS " + oldName);
        log.step("＞作業済みファイルの名前変更処理開始", "RENAME_FILE;", workName + " AS " + rcpName);
    }
    log.value("", "");
    log.say("＞正常終了しました．．．");
}

}  // namespace noza::test
