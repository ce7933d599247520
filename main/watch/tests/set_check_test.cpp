// Whether a split set is whole, for sets of a table: pieces, restore information, log and password file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "main/watch/set_check.h"
#include "shared/split_set.h"

namespace quendra::watch {
namespace {

constexpr std::int64_t kMB = 1048576;
const std::wstring kFolder = L"D:\\出力\\";

// A disk held in memory, keyed by full path. Sizes, restore information and logs sit in separate
// maps, so a test can damage one part of a set and leave the others whole. Copying a Disk copies
// all its contents.
struct Disk {
    std::map<std::wstring, std::int64_t> sizes;
    std::map<std::wstring, std::string> texts;
    std::map<std::wstring, std::wstring> logs;

    // The three callbacks capture this and read the maps when called, so the Disk must outlive the
    // SetFiles, and later changes to the maps are seen through it.
    SetFiles Files() {
        SetFiles files;
        // A missing file reads as -1, which keeps it apart from an existing file of 0 bytes.
        files.size = [this](const std::wstring& path) {
            const auto found = sizes.find(path);
            return found == sizes.end() ? std::int64_t{-1} : found->second;
        };
        files.bytes = [this](const std::wstring& path) -> std::optional<std::string> {
            const auto found = texts.find(path);
            if (found == texts.end()) return std::nullopt;
            return found->second;
        };
        files.ansiText = [this](const std::wstring& path) -> std::optional<std::wstring> {
            const auto found = logs.find(path);
            if (found == logs.end()) return std::nullopt;
            return found->second;
        };
        return files;
    }
    // The set a whole run leaves: pieces of the given stored sizes, NAME.tcm and NAME.log.
    void Whole(const std::wstring& name, const std::vector<std::int64_t>& pieces) {
        // The header states how many pieces follow and each piece adds a line, numbered from 1.
        // With no pieces there is a header counting 0 and nothing after it.
        std::string info = InfoHeaderText(static_cast<int32_t>(pieces.size()));
        for (size_t i = 0; i < pieces.size(); ++i) {
            sizes[PieceFileName(kFolder, name, static_cast<int32_t>(i + 1))] = pieces[i];
            info += InfoLineText(static_cast<int32_t>(i + 1), 0x1234abcd, pieces[i]);
        }
        // The .tcm and .log files go into texts and logs alone and get no entry in sizes.
        texts[kFolder + name + L".tcm"] = info;
        logs[kFolder + name + L".log"] =
            L"\"分割開始\",\"2026/01/02 03:04:05\"\r\n\"分割終了\",\"正常 2026/01/02 03:04:06 (1)\"\r\n";
    }
};

// Splitting into 1 MB gives 1048576 bytes. Rules not set here keep the defaults of SetRules, and
// tests change them on the returned copy.
SetRules Rules(std::int64_t splitMB, bool info = true, bool log = true) {
    SetRules rules;
    rules.splitBytes = splitMB * kMB;
    rules.restoreInfo = info;
    rules.log = log;
    return rules;
}

TEST(SetCheck, AWholeSetPassesAndEveryMissingPartIsNamed) {
    // 2097157 bytes, which at 1 MB a piece makes two full pieces and a last one of 5 bytes.
    const std::int64_t size = 2 * kMB + 5;
    Disk whole;
    whole.Whole(L"a.avi", {kMB, kMB, 5});
    EXPECT_EQ(SetShortfall(Rules(1), kFolder, L"a.avi", size, whole.Files()), L"");

    struct Case {
        const char* what;
        void (*damage)(Disk&);
        std::wstring shortfall;
    };
    // Each case damages a single part, and the expected text is the kind of that part, a space and
    // its full path. An empty text stands for a whole set.
    const Case cases[] = {
        {"last piece missing", [](Disk& d) { d.sizes.erase(kFolder + L"a.avi.003"); },
         L"piece " + kFolder + L"a.avi.003"},
        {"a piece cut short", [](Disk& d) { d.sizes[kFolder + L"a.avi.002"] = 4096; },
         L"piece " + kFolder + L"a.avi.002"},
        {"info missing", [](Disk& d) { d.texts.clear(); }, L"info " + kFolder + L"a.avi.tcm"},
        {"info of a run that ended early",
         [](Disk& d) { d.texts[kFolder + L"a.avi.tcm"] = InfoHeaderText(3) + InfoLineText(1, 0, kMB); },
         L"info " + kFolder + L"a.avi.tcm"},
        {"info with another size",
         [](Disk& d) {
             // The header and the number of lines are right here. Only the last size is off, 6
             // where 5 bytes remain, so the sizes add up to 2097158 instead of 2097157.
             d.texts[kFolder + L"a.avi.tcm"] =
                 InfoHeaderText(3) + InfoLineText(1, 0, kMB) + InfoLineText(2, 0, kMB) + InfoLineText(3, 0, 6);
         },
         L"info " + kFolder + L"a.avi.tcm"},
        {"no log", [](Disk& d) { d.logs.clear(); }, L"log " + kFolder + L"a.avi.log"},
        {"log without its closing row",
         [](Disk& d) { d.logs[kFolder + L"a.avi.log"] = L"\"分割開始\",\"2026/01/02 03:04:05\"\r\n"; },
         L"log " + kFolder + L"a.avi.log"},
        {"log of a failed run",
         [](Disk& d) { d.logs[kFolder + L"a.avi.log"] = L"\"分割終了\",\"異常 2026/01/02 03:04:06 (1)\"\r\n"; },
         L"log " + kFolder + L"a.avi.log"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, otherwise the damage of earlier cases would pile up
        // and an earlier shortfall would be reported.
        Disk disk = whole;
        c.damage(disk);
        EXPECT_EQ(SetShortfall(Rules(1), kFolder, L"a.avi", size, disk.Files()), c.shortfall) << c.what;
    }
    // What was not asked for is not looked at.
    Disk bare = whole;
    bare.texts.clear();
    bare.logs.clear();
    EXPECT_EQ(SetShortfall(Rules(1, false, false), kFolder, L"a.avi", size, bare.Files()), L"");
}

TEST(SetCheck, CopiesPaddingAndTheFatCap) {
    // A source no larger than a piece, copied as it is.
    Disk copy;
    // A copy keeps the source's own name, without a piece number, and must have exactly the
    // source's size: 99 bytes for a source of 100 is a shortfall.
    copy.sizes[kFolder + L"small.bin"] = 100;
    SetRules rules = Rules(1, false, false);
    rules.copySmall = true;
    EXPECT_EQ(SetShortfall(rules, kFolder, L"small.bin", 100, copy.Files()), L"");
    copy.sizes[kFolder + L"small.bin"] = 99;
    EXPECT_EQ(SetShortfall(rules, kFolder, L"small.bin", 100, copy.Files()), L"copy " + kFolder + L"small.bin");

    // Encrypted: each piece padded to the cipher's unit, the password file beside.
    Disk encrypted;
    // The first piece, 1048576 bytes, is already a multiple of 8. The remaining 1000003 bytes are
    // padded to 1000008, and the restore information lists that padded size as well.
    encrypted.Whole(L"e.bin", {kMB, 1000008});
    SetRules blowfish = Rules(1);
    blowfish.copySmall = true;  // no copy with encryption
    blowfish.cipherUnit = 8;
    // Pieces, restore information and log are all in order, so the password file is the one part
    // left to name.
    EXPECT_EQ(SetShortfall(blowfish, kFolder, L"e.bin", kMB + 1000003, encrypted.Files()),
              L"password " + kFolder + L"e.bin.pwd");
    // An entry in sizes is enough for the password file to count as present; its content is not
    // supplied by this Disk.
    encrypted.sizes[kFolder + L"e.bin.pwd"] = 80;
    EXPECT_EQ(SetShortfall(blowfish, kFolder, L"e.bin", kMB + 1000003, encrypted.Files()), L"");

    // 5000 MB asked for, 4 GB - 1 written (a FAT destination): both are a whole set.
    Disk capped;
    // The source has 4294968295 bytes, less than 5000 MB (5242880000), so without the cap it would
    // be a single piece.
    const std::int64_t size = 4294967295LL + 1000;
    capped.Whole(L"big.iso", {4294967295LL, 1000});
    EXPECT_EQ(SetShortfall(Rules(5000), kFolder, L"big.iso", size, capped.Files()), L"");
    // 4000 MB is 4194304000 bytes, below the cap. A first piece of 4294967295 bytes is then larger
    // than was asked for, and the set is not whole.
    EXPECT_EQ(SetShortfall(Rules(4000), kFolder, L"big.iso", size, capped.Files()),
              L"piece " + kFolder + L"big.iso.001");

    // An empty source without a copy has no piece; its restore information counts none.
    Disk empty;
    empty.Whole(L"empty.bin", {});
    EXPECT_EQ(SetShortfall(Rules(1), kFolder, L"empty.bin", 0, empty.Files()), L"");
}

}  // namespace
}  // namespace quendra::watch
