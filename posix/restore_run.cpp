/*
 * Carries a restore from the set's side files to the finished file, standard output or a check
 * result. RunRestore lets SetRepair go first and then hands the original or the rebuilt set to
 * RestoreSteps, whose Run reads the password file, information file and digest list before any
 * data pass. Those steps fill members that the later ones depend on, so their order matters. A
 * restore to disk is joined into a temporary file, checked, optionally verified, and only then
 * given its name. The interrupt flag is shared by the whole process and polled along the way.
 */
#include "posix/restore_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__)
#include <sys/mount.h>
#include <sys/param.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "posix/file_descriptor.h"
#include "posix/file_system.h"
#include "posix/messages.h"
#include "posix/partial_restore.h"
#include "posix/restore_passes.h"
#include "posix/set_consistency.h"
#include "posix/set_repair.h"
#include "posix/text_codes.h"
#include "shared/cipher.h"
#include "shared/digest_list.h"
#include "shared/parallel_cipher.h"
#include "shared/set_rules.h"
#include "shared/split_set.h"
#include "shared/thread_start.h"

namespace quendra::posix {

namespace {

// Set by RequestInterrupt and never cleared here, so later passes in the same process see the
// request too.
std::atomic<bool> interruptRequested{false};

// The blocks of a copy where the kernel cannot copy.
constexpr size_t kBlockBytes = 4 * 1024 * 1024;
constexpr size_t kPasswordFileBytes = 64 * 1024;
constexpr size_t kInfoFileBytes = 256u * 1024 * 1024;
constexpr size_t kDigestListBytes = 256u * 1024 * 1024;
constexpr int64_t kFreeSpaceReserve = 1024;

// One run over one set. It keeps references to the request, report and password source, which must
// outlive it, and restoredDigest_ gathers the data of a single join, so an object is meant for one
// Run.
class RestoreSteps {
public:
    RestoreSteps(const RestoreRequest& request, RestoreReport& report, const PasswordSource& askPassword)
        : request_(request), set_(request.set), report_(report), askPassword_(askPassword) {}

    ExitCode Run() {
        pieces_ = FindSetPieces(set_);
        if (pieces_.empty()) {
            report_.Error(set_.folder + set_.nameBytes + ".001", Text<Msg::PieceMissing>());
            return ExitCode::DamagedSet;
        }
        // The password file comes first: its cipher kind and stated size feed the consistency
        // check below, and encrypted_ decides how the data are joined.
        if (const ExitCode code = PasswordFile(); code != ExitCode::Success) return code;
        if (const ExitCode code = InfoFile(); code != ExitCode::Success) return code;
        const std::optional<CipherKind> kind =
            passwordFile_ ? std::optional<CipherKind>(passwordFile_->kind) : std::nullopt;
        // Without a password file the check gets no kind and a size of 0.
        if (const std::optional<SetFault> fault =
                CheckSetConsistency(set_, pieces_, info_, kind, passwordFile_ ? passwordFile_->totalSize : 0)) {
            report_.Error(fault->file, fault->text);
            return ExitCode::DamagedSet;
        }
        if (const ExitCode code = DigestList(); code != ExitCode::Success) return code;
        // Split files of an encrypted set may carry padding, so their sum can exceed the data; the
        // password file's size is the one to use. Plain files add up to exactly the restored size.
        totalSize_ = encrypted_ ? passwordFile_->totalSize : Passes().StoredBytes();
        if (encrypted_) ScheduleKeys();
        const ExitCode code = request_.checkOnly          ? Check()
                              : request_.toStandardOutput ? RestoreToStandardOutput()
                                                          : Restore();
        // The counterpart of ScheduleKeys. The result is held in code first, so the release
        // follows a failed pass as well as a good one.
        if (encrypted_) {
            CamelliaRelease();
            BlowfishRelease();
        }
        return code;
    }

private:
    // The name is appended directly, so outputFolder has to bring its own closing slash.
    std::string RestorePath() const { return request_.outputFolder + Utf8FromWide(set_.setName); }

    ExitCode PasswordFile() {
        const std::string path = set_.PasswordPath();
        // No password file means a plain set: encrypted_ stays false and no password is asked for.
        if (!PathExists(path)) return ExitCode::Success;
        const std::optional<std::string> bytes = ReadSmallFile(path, kPasswordFileBytes);
        if (!bytes) {
            report_.Error(path, Text<Msg::PasswordFileReadFailed>(SystemErrorText(errno)));
            return ExitCode::DamagedSet;
        }
        passwordFile_ = ParsePasswordFile(*bytes);
        encrypted_ = true;
        // The parsed content is used only after this check has passed; a fault ends the run before
        // anyone is asked for a password.
        if (const std::optional<SetFault> fault = CheckPasswordFile(path, *bytes)) {
            report_.Error(fault->file, fault->text);
            return ExitCode::DamagedSet;
        }
        std::optional<std::string> password = request_.password;
        // A password in the request wins over asking, and the source may be an empty function, in
        // which case nothing is asked.
        if (!password && askPassword_) password = askPassword_();
        if (!password) {
            report_.Error(path, Text<Msg::PasswordNeeded>());
            return ExitCode::WrongPassword;
        }
        // The key text is the password in the ANSI code page of the machine that split the set:
        // Japanese Windows first, then the western one; the check text tells which was used.
        const std::optional<std::wstring> wide = WideFromUtf8(*password);
        // Text that is valid UTF-8 is limited by its characters. Other bytes cannot be counted
        // that way, so they are measured directly as key text.
        if ((wide && wide->size() > kPasswordCharsMax) || (!wide && !KeyTextFitsCheck(*password))) {
            report_.Error(path, Text<Msg::PasswordTooLong>(kPasswordCharsMax));
            return ExitCode::WrongPassword;
        }
        // A password that is not valid UTF-8 cannot be converted to a code page; its bytes are the
        // only candidate.
        const std::vector<std::string> candidates =
            wide ? std::vector<std::string>{EncodeCodePage(*wide, "CP932"), EncodeCodePage(*wide, "CP1252")}
                 : std::vector<std::string>{*password};
        for (const std::string& keyText : candidates) {
            // A password within the character limit can still encode to too many bytes in one code
            // page, so that candidate is passed over and the other still gets its try.
            if (!KeyTextFitsCheck(keyText)) continue;
            const std::wstring checkText = DecryptCheckText(passwordFile_->checkText, keyText);
            // The right key gives a check text that begins with the set's name. Only that
            // beginning is compared: for a set named "photo", "photo" followed by anything is
            // accepted, while "phot" is too short.
            if (checkText.size() >= set_.setName.size() &&
                checkText.compare(0, set_.setName.size(), set_.setName) == 0) {
                keyText_ = keyText;
                return ExitCode::Success;
            }
        }
        report_.Error(path, Text<Msg::PasswordWrong>());
        return ExitCode::WrongPassword;
    }

    ExitCode InfoFile() {
        const std::string path = set_.InfoPath();
        // The information file is optional; without it info_ stays empty and the passes skip the
        // size and checksum comparison.
        if (!PathExists(path)) return ExitCode::Success;
        const std::optional<std::string> bytes = ReadSmallFile(path, kInfoFileBytes);
        if (!bytes) {
            report_.Error(path, Text<Msg::InfoFileReadFailed>(SystemErrorText(errno)));
            return ExitCode::DamagedSet;
        }
        const InfoFileContent content = ParseInfoFile(*bytes);
        if (!content.valid) {
            report_.Error(path, Text<Msg::InfoFileFault>());
            return ExitCode::DamagedSet;
        }
        info_ = content.entries;
        return ExitCode::Success;
    }

    // NAME.sha256 names every split file: one gone is caught without the information file, the
    // last one too. The digests are checked while the data pass.
    ExitCode DigestList() {
        const std::string path = set_.DigestListPath();
        if (!PathExists(path)) return ExitCode::Success;
        const std::optional<std::string> bytes = ReadSmallFile(path, kDigestListBytes);
        if (!bytes) {
            report_.Error(path, Text<Msg::DigestListReadFailed>(SystemErrorText(errno)));
            return ExitCode::DamagedSet;
        }
        std::vector<std::wstring> names;
        for (const PieceFile& piece : pieces_) {
            // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name.
            // A name that cannot be decoded becomes an empty entry instead of being left out,
            // which keeps names and pieces_ on the same indexes.
            names.push_back(DecodeFileName(piece.path.substr(piece.path.rfind('/') + 1)).value_or(std::wstring()));
        }
        DigestMatch match = MatchDigestList(ParseDigestList(*bytes), set_.setName, names, DecodeFileName,
                                            SameNameFolded);
        switch (match.mismatch) {
            case DigestMismatch::ContentFault:
                report_.Error(path, Text<Msg::DigestListFault>());
                return ExitCode::DamagedSet;
            case DigestMismatch::MissingPiece:
                // The absent file has no entry in pieces_, so its path is put together from the
                // name in the list.
                report_.Error(set_.folder + Utf8FromWide(match.missingName), Text<Msg::PieceMissing>());
                return ExitCode::DamagedSet;
            case DigestMismatch::UnlistedPiece:
                report_.Error(pieces_[match.unlistedIndex].path, Text<Msg::PieceNotInDigestList>());
                return ExitCode::DamagedSet;
            case DigestMismatch::None: break;
        }
        // Reached only when the list and the files agree; from here on digests_ being set switches
        // on the digest checks in every pass.
        digests_ = std::move(match);
        return ExitCode::Success;
    }

    // The restored data's digest against the list's line of the original, before the file takes
    // its name: catches what the set's own files cannot tell, such as encrypted split files
    // without their password file.
    ExitCode CheckRestoredDigest(const std::string& path) {
        if (!digests_) return ExitCode::Success;
        // Final closes the digest, so this belongs after the whole join and is called once per
        // run.
        if (restoredDigest_.Final() == *digests_->original) return ExitCode::Success;
        report_.Error(path, Text<Msg::RestoredDigestMismatch>(set_.DigestListPath()));
        return ExitCode::DamagedSet;
    }

    // Needs keyText_ from PasswordFile. Both ciphers are scheduled, whichever kind the set uses;
    // the passes choose by kind.
    void ScheduleKeys() {
        CamelliaRelease();
        BlowfishRelease();
        CamelliaSetKey(keys_.camellia, keyText_, 256);
        BlowfishSetKey(keys_.blowfish, keyText_);
    }

    // Built afresh for each use. It refers to this object's members instead of copying them, so it
    // must not outlive the object, and totalSize is right only once Run has set it.
    RestorePassSet Passes() {
        RestorePassSet passes{pieces_, info_, digests_, report_, interruptRequested};
        passes.encrypted = encrypted_;
        if (encrypted_) {
            passes.kind = passwordFile_->kind;
            passes.keys = &keys_;
            passes.cipher = &cipher_;
        }
        passes.totalSize = totalSize_;
        passes.holdAfterPiece = request_.holdAfterPiece;
        return passes;
    }

    ExitCode Check() {
        if (const ExitCode code = CheckPass(Passes()); code != ExitCode::Success) return code;
        report_.Note(Text<Msg::CheckedGood>(set_.folder + set_.nameBytes, pieces_.size()));
        return ExitCode::Success;
    }

    // The restored data on standard output. What is written there cannot be taken back, so the split
    // files' checksums (and digests) are checked in a pass of their own first, when the set has NAME.tcm
    // (or NAME.sha256).
    ExitCode RestoreToStandardOutput() {
        // With neither file there is nothing to compare against, and a pass ahead of the join
        // would tell nothing.
        if (info_ || digests_)
            if (const ExitCode code = CheckPass(Passes()); code != ExitCode::Success) return code;
        if (const ExitCode code = Join(STDOUT_FILENO, Text<Msg::StandardOutput>()); code != ExitCode::Success)
            return code;
        // The restored data's digest is known only once they have all gone out.
        if (const ExitCode code = CheckRestoredDigest(Text<Msg::StandardOutput>()); code != ExitCode::Success)
            return code;
        report_.Note(Text<Msg::RestoredToStandardOutput>(totalSize_));
        return ExitCode::Success;
    }

    // Early refusals, made before any data is read for the join. The existence test only spares a
    // useless join; Place decides again at the end, since a file may appear in between.
    ExitCode Prepare(const std::string& restorePath) {
        if (!MakeFolders(request_.outputFolder)) {
            report_.Error(request_.outputFolder, Text<Msg::DestinationNotMade>(SystemErrorText(errno)));
            return ExitCode::Failure;
        }
        if (PathExists(restorePath) && !request_.force) {
            report_.Error(restorePath, Text<Msg::RestoreFileExists>());
            return ExitCode::Failure;
        }
        struct statvfs volume {};
        // If the free space cannot be learned, the restore goes on and a full disk shows up as a
        // write error.
        if (statvfs(request_.outputFolder.c_str(), &volume) == 0) {
            // Both factors are widened before multiplying, so large volumes do not overflow a
            // narrower type.
            const auto freeBytes = static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
            // For 1000000 bytes of data with a reserve of 1024, the volume must have at least
            // 1001024 bytes free.
            if (freeBytes - kFreeSpaceReserve < totalSize_) {
                report_.Error(request_.outputFolder,
                              Text<Msg::RestoreSpaceShort>(freeBytes, totalSize_ + kFreeSpaceReserve));
                return ExitCode::WriteError;
            }
        }
        // A file of exactly the limit still fits; only a larger one is refused.
        if (totalSize_ > kFatFileLimit && IsFatVolume(request_.outputFolder)) {
            report_.Error(request_.outputFolder, Text<Msg::FatLimit>());
            return ExitCode::WriteError;
        }
        return ExitCode::Success;
    }

    ExitCode Restore() {
        const std::string restorePath = RestorePath();
        if (const ExitCode code = Prepare(restorePath); code != ExitCode::Success) return code;

        // The count is not needed, and a leftover that cannot be removed does not stop the
        // restore.
        RemoveLeftoverRestores(restorePath);
        // From here every early return drops the temporary file through its destructor, so a
        // failed or interrupted restore leaves the final name untouched.
        PartialRestore temporary(restorePath);
        if (!temporary.Create()) {
            // Path() is still empty after a failed Create, so the message names the prefix.
            report_.Error(PartialRestorePrefix(restorePath), Text<Msg::RestoreFileNotCreated>(SystemErrorText(errno)));
            return ExitCode::WriteError;
        }
        if (const ExitCode code = Join(temporary.Descriptor(), temporary.Path()); code != ExitCode::Success)
            return code;
        if (const ExitCode code = CheckRestoredDigest(temporary.Path()); code != ExitCode::Success) return code;
        const PieceFile& last = pieces_.back();
        const struct timespec times[2] = {last.accessed, last.modified};
        // Needs the descriptor, so it comes before Close. The last split file's access and
        // modification times go in that order, as futimens expects; the result is ignored, so a
        // file system that refuses them does not fail the restore.
        futimens(temporary.Descriptor(), times);
        // Some write errors surface only at close, so this must succeed before the file is
        // verified or placed.
        if (temporary.Close() != 0) {
            report_.Error(temporary.Path(), Text<Msg::RestoreFileWriteFailed>(SystemErrorText(errno)));
            return ExitCode::WriteError;
        }
        // Verification reads the temporary file, so with force an existing restore file is
        // replaced only after the new one has passed.
        if (request_.verify) {
            if (const ExitCode code = Verify(temporary.Path()); code != ExitCode::Success) return code;
        }
        // The last point at which an interruption can still discard the result; after Place the
        // restore stands.
        if (interruptRequested) return ExitCode::Interrupted;
        if (!temporary.Place(request_.force)) {
            // Prepare found the name free, but another program may have taken it during the join.
            if (errno == EEXIST) {
                report_.Error(restorePath, Text<Msg::RestoreFileExists>());
                return ExitCode::Failure;
            }
            report_.Error(restorePath, Text<Msg::RestoreFileNotRenamed>(SystemErrorText(errno)));
            return ExitCode::WriteError;
        }
        // The restore stands even when the set cannot go, but a deletion asked for and not made is a failure.
        const bool setDeleted = !request_.deleteSet || DeleteSet();
        report_.Note(Text<Msg::Restored>(restorePath, totalSize_));
        return setDeleted ? ExitCode::Success : ExitCode::WriteError;
    }

#if defined(__linux__)
    // Plain data need not pass through this process: the kernel copies each split file into the
    // restore file (as cat does) while this thread takes the checksum from a mapping of the file.
    ExitCode JoinPlain(int out, const std::string& outPath) {
        // Runs on across all split files, so the progress does not start again with each one.
        int64_t done = 0;
        ExitCode code = ExitCode::Success;
        report_.StartPass(Text<Msg::PassRestoring>(), Passes().StoredBytes());
        // Each file is appended where the previous one left the output's offset, so the order of
        // pieces_ is the order of the data; the first fault ends the loop.
        for (size_t i = 0; i < pieces_.size() && code == ExitCode::Success; ++i) {
            code = CopyPiece(i, out, outPath, done);
            if (request_.holdAfterPiece == static_cast<int>(i + 1)) raise(SIGSTOP);
        }
        report_.EndPass();
        return code;
    }

    ExitCode CopyPiece(size_t index, int out, const std::string& outPath, int64_t& done) {
        const PieceFile& piece = pieces_[index];
        FileDescriptor fd(open(piece.path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        if (!fd || fstat(fd.Get(), &status) != 0) {
            report_.Error(piece.path, Text<Msg::PieceNotOpened>(SystemErrorText(errno)));
            return ExitCode::DamagedSet;
        }
        // The size now, not the one noted when the set was found; copy, mapping and final check
        // all use this value.
        const int64_t size = status.st_size;
        int copyError = 0;
        int64_t copied = 0;
        auto copy = [&] {
            // An exception leaving a thread's function would end the process, so it is turned into
            // an error code here.
            try {
                copied = CopyFileData(fd.Get(), out, size, copyError, done);
            } catch (...) {
                copyError = ENOMEM;  // the fallback's buffer
            }
        };
        // Without a thread of its own the copy goes first, then the checks.
        std::thread copier;
        if (!StartThread(copier, copy)) copy();
        int readError = 0;
        uint32_t checksum = 0;
        const InfoEntry* entry = Passes().EntryOf(index);
        Sha256 stored;
        if (entry || digests_) {
            // Reads through the mapping and leaves the descriptor's offset alone, so it can run
            // beside the copy. The restored digest takes the same bytes, as plain split files are
            // the data themselves.
            checksum = MappedChecks(fd.Get(), size, entry != nullptr, digests_ ? &stored : nullptr,
                                    digests_ ? &restoredDigest_ : nullptr, readError);
        }
        // copied and copyError belong to the copying thread until this join; they must not be read
        // earlier.
        if (copier.joinable()) copier.join();
        // An interrupted copy is short as well, so this test has to precede the one that calls a
        // short copy a read failure.
        if (interruptRequested) return ExitCode::Interrupted;
        if (copyError) {
            report_.Error(outPath, Text<Msg::RestoreFileWriteFailed>(SystemErrorText(copyError)));
            return ExitCode::WriteError;
        }
        // A short copy without an error number, such as 90 of 100 bytes, is reported as EIO.
        if (readError || copied != size) {
            report_.Error(piece.path, Text<Msg::PieceReadFailed>(SystemErrorText(readError ? readError : EIO)));
            return ExitCode::Failure;
        }
        return Passes().CheckPieceEnd(index, size, checksum, stored.Final());
    }

    // Copies size bytes from the file offset of in to out, in steps so that an interruption and
    // the progress are seen; falls back to reads and writes where the kernel cannot copy.
    int64_t CopyFileData(int in, int out, int64_t size, int& error, int64_t& done) {
        constexpr int64_t kStep = 64 * 1024 * 1024;
        int64_t copied = 0;
        bool inKernel = true;
        std::unique_ptr<uint8_t[]> buffer;
        while (copied < size && !interruptRequested) {
            // A file of 150 MiB goes in steps of 64, 64 and 22 MiB.
            const size_t step = static_cast<size_t>(std::min(kStep, size - copied));
            ssize_t n = -1;
            if (inKernel) {
                // The null offsets make the kernel use and advance both descriptors' own
                // positions, so the fallback can take over wherever the kernel copy stopped.
                n = copy_file_range(in, nullptr, out, nullptr, step, 0);
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                    // Nothing was copied by the refused call, so the same step is tried again
                    // through the buffer, and the kernel is not asked again for this file.
                    inKernel = false;
                    continue;
                }
            } else {
                // Allocated at the first fallback step and kept for the rest of the file; a copy
                // done by the kernel never needs it.
                if (!buffer) buffer = std::make_unique<uint8_t[]>(kBlockBytes);
                n = ReadFull(in, buffer.get(), std::min(step, kBlockBytes));
                if (n > 0 && !WriteFull(out, buffer.get(), static_cast<size_t>(n))) {
                    error = errno;
                    break;
                }
                if (n < 0) break;  // the read error shows as a short copy
            }
            if (n < 0) {
                error = errno == EBADF ? EIO : errno;
                break;
            }
            // The source ended before size, for instance because it was cut short meanwhile; the
            // caller sees that copied is too small.
            if (n == 0) break;
            copied += n;
            // done and the progress report are touched only by the copy while it runs; the checks
            // beside it use neither.
            done += n;
            report_.Advance(done);
        }
        return copied;
    }

    // The checksum (when asked) and the digests (when given) of a split file, from a mapping of it;
    // the restored data's digest on a thread of its own, as the two digests cost the most.
    static uint32_t MappedChecks(int fd, int64_t size, bool checksum, Sha256* stored, Sha256* restored, int& error) {
        // mmap refuses a length of 0, and an empty file adds nothing to either digest.
        if (size == 0) return 0;
        void* mapping = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        // The 0 returned is no checksum: the caller stops on error before comparing it.
        if (mapping == MAP_FAILED) {
            error = errno;
            return 0;
        }
        madvise(mapping, static_cast<size_t>(size), MADV_SEQUENTIAL);
        const auto* bytes = static_cast<const uint8_t*>(mapping);
        const auto length = static_cast<size_t>(size);
        std::thread restoredPass;
        // If no thread can be started, the digest is taken here first, at the cost of time only.
        if (restored && !StartThread(restoredPass, [&] { restored->Update(bytes, length); }))
            restored->Update(bytes, length);
        const uint32_t sum = checksum ? SplitChecksum(bytes, length, 0) : 0;
        if (stored) stored->Update(bytes, length);
        // The thread reads the mapping, so it must end before the unmapping. Joining here also
        // keeps updates of the restored digest in split file order.
        if (restoredPass.joinable()) restoredPass.join();
        munmap(mapping, static_cast<size_t>(size));
        return sum;
    }
#endif

    ExitCode Join(int out, const std::string& outPath) {
#if defined(__linux__)
        // Encrypted data must be changed on the way, so it goes through the block pipeline; so
        // does plain data on other systems.
        if (!encrypted_) return JoinPlain(out, outPath);
#endif
        return JoinPass(Passes(), out, outPath, restoredDigest_);
    }

    ExitCode Verify(const std::string& path) { return VerifyPass(Passes(), path); }

    // False when a file stays; each one is named.
    bool DeleteSet() {
        // The whole list is gathered before the first deletion, so the search for recovery files
        // still sees the set complete.
        std::vector<std::string> paths;
        for (const PieceFile& piece : pieces_) paths.push_back(piece.path);
        for (const std::string& side : {set_.InfoPath(), set_.PasswordPath(), set_.DigestListPath(), set_.ToolPath()})
            if (PathExists(side)) paths.push_back(side);
        // Without the set they protect they are of no use.
        for (std::string& recovery : FindRecoveryFiles(set_)) paths.push_back(std::move(recovery));
        bool deleted = true;
        for (const std::string& path : paths) {
            // A file that cannot be deleted does not stop the others.
            if (unlink(path.c_str()) == 0) continue;
            report_.Error(path, Text<Msg::NotDeleted>(SystemErrorText(errno)));
            deleted = false;
        }
        return deleted;
    }

    const RestoreRequest& request_;
    const SetLocation& set_;
    RestoreReport& report_;
    const PasswordSource& askPassword_;
    std::vector<PieceFile> pieces_;
    std::optional<PasswordFileContent> passwordFile_;
    std::optional<std::vector<InfoEntry>> info_;
    std::optional<DigestMatch> digests_;  // NAME.sha256 held against the split files, when present
    Sha256 restoredDigest_;               // of the data joined, in order
    bool encrypted_ = false;
    // The encoding of the password that matched the check text; empty for a plain set.
    std::string keyText_;
    SplitDataKeys keys_;
    SplitDataCipher cipher_;  // every core of the machine
    int64_t totalSize_ = 0;
};

}  // namespace

void RequestInterrupt() {
    interruptRequested = true;
}

ExitCode RunRestore(const RestoreRequest& request, RestoreReport& report, const PasswordSource& askPassword) {
    SetRepair repair;
    // A repair that fails ends the run before any restore step starts.
    if (const ExitCode code = repair.Run(request, report); code != ExitCode::Success) return code;
    if (!repair.Rebuilt()) return RestoreSteps(request, report, askPassword).Run();
    // RestoreSteps keeps references into the request, so the changed copy is a local that lasts
    // until its Run has ended. Everything but the set stays as requested.
    RestoreRequest repaired = request;
    repaired.set = *repair.Rebuilt();
    const ExitCode code = RestoreSteps(repaired, report, askPassword).Run();
    // The set's own files are never changed by a repair: the deletion took the rebuilt set's links.
    if (code == ExitCode::Success && request.deleteSet) report.Note("修復したセットの元のファイルは削除していません: " + request.set.folder);
    return code;
}

}  // namespace quendra::posix
