/*
 * Turns the folder monitor's change notices into changes of the job list. Each notice is tried as
 * a file's first and goes on to the folder rules when the path is a folder or no file job answers
 * to it. A rename arrives as two notices: the old name parks its job in pending_ and the new name
 * picks it up, so the pair must come in order. Job fields change under the job's own lock, which
 * is released before the job list is asked to refresh or remove the job.
 */
#include "main/watch/watch_notices.h"

namespace quendra::watch {

// Given folder "a", "a\b.txt" is below it, "ab.txt" is not, as its second character is no
// backslash, and neither is "a" itself. The comparison heeds case.
bool IsBelowFolder(const std::wstring& name, const std::wstring& folder) {
    return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == L'\\';
}

void NoticeApplier::Apply(std::uint32_t action, const std::wstring& name) {
    // The move folder and what lies in it never become jobs, so a moved source is not split again.
    if (jobs_.IsExcluded(name)) return;
    const UnixTime now = jobs_.Environment().Now();
    // A path that is already gone is not a folder on disk, so the removal of folder "a" first
    // looks for a file job "a", finds none and only then reaches ApplyToFolder.
    const bool isFolder = jobs_.Environment().IsFolder(jobs_.WatchRoot() + name);
    if (!isFolder && ApplyToFile(action, name, now)) return;
    ApplyToFolder(action, name, now);
}

// Clears pending_ in any case, so one old name serves at most one new name. The job may have left
// the list since it was parked, hence the check before the pointer is used.
WatchJob* NoticeApplier::TakePending() {
    WatchJob* job = pending_;
    pending_ = nullptr;
    return job && jobs_.Contains(job) ? job : nullptr;
}

bool NoticeApplier::ApplyToFile(std::uint32_t action, const std::wstring& name, UnixTime now) {
    WatchJob* job = jobs_.FindJob(name, false);
    switch (action) {
        case kNoticeAdded:
            if (!job) jobs_.AddJob(name, false, ChangeKind::Added);
            return true;
        case kNoticeRemoved:
            if (!job) return false;
            {
                // Marked before the removal is tried, so that a job that has to stay already
                // carries the new kind when its row is refreshed.
                std::lock_guard guard(job->lock);
                job->kind = ChangeKind::Removed;
            }
            if (pending_ == job) pending_ = nullptr;
            // A job whose runner still runs stays; its row then shows the removal.
            if (!jobs_.RemoveJob(job, wait_)) jobs_.UpdateRow(job);
            return true;
        case kNoticeModified: {
            if (!job) return false;
            bool changed = false;
            {
                std::lock_guard guard(job->lock);
                // Writing a file can raise many notices; those with the same time value as the
                // last one are dropped, which spares reading size and time again for the row.
                if (job->lastEvent != now) {
                    job->kind = ChangeKind::Modified;
                    job->lastEvent = now;
                    changed = true;
                }
            }
            if (changed) jobs_.UpdateRow(job);
            return true;
        }
        case kNoticeRenamedOld:
            if (!job) return false;
            pending_ = job;
            pendingName_ = name;
            return true;
        case kNoticeRenamedNew: {
            WatchJob* renamed = TakePending();
            if (renamed) {
                bool changed = false;
                {
                    std::lock_guard guard(renamed->lock);
                    if (renamed->lastEvent != now) {
                        renamed->kind = ChangeKind::RenamedNew;
                        renamed->relName = name;
                        renamed->fileName = LastNameComponent(name);
                        renamed->lastEvent = now;
                        changed = true;
                    }
                }
                if (changed) jobs_.UpdateRow(renamed);
            }
            return true;
        }
        default:
            return false;
    }
}

void NoticeApplier::RemoveBelow(const std::wstring& folder) {
    // Jobs() hands back a list of its own, so removing jobs inside the loop does not disturb the
    // iteration.
    for (WatchJob* job : jobs_.Jobs()) {
        bool below = false;
        {
            std::lock_guard guard(job->lock);
            below = IsBelowFolder(job->relName, folder);
            if (below) job->kind = ChangeKind::Removed;
        }
        if (!below) continue;
        // Forgotten before the job can be deleted, or a following new name would find a stale
        // pointer.
        if (pending_ == job) pending_ = nullptr;
        if (!jobs_.RemoveJob(job, wait_)) jobs_.UpdateRow(job);
    }
}

void NoticeApplier::ApplyToFolder(std::uint32_t action, const std::wstring& name, UnixTime now) {
    WatchJob* job = jobs_.FindJob(name, true);
    switch (action) {
        case kNoticeAdded:
            if (job) return;
            jobs_.AddJob(name, true, ChangeKind::Added);
            // A folder moved into the tree with its contents is reported as one added name, so the
            // files inside must be looked up here.
            jobs_.ScanExisting(jobs_.WatchRoot() + name);
            return;
        case kNoticeRemoved:
            // The record's own name is the prefix: one that differs from the stored name in case only
            // leaves the jobs below alone.
            if (job) RemoveBelow(name);
            return;
        case kNoticeModified:
            if (!job) return;
            {
                std::lock_guard guard(job->lock);
                if (job->lastEvent != now) {
                    job->kind = ChangeKind::Modified;
                    job->lastEvent = now;
                }
            }
            return;
        case kNoticeRenamedOld:
            if (job) {
                pending_ = job;
                pendingName_ = name;
            }
            return;
        case kNoticeRenamedNew: {
            WatchJob* renamed = TakePending();
            if (!renamed) return;
            const std::wstring oldName = pendingName_;
            {
                std::lock_guard guard(renamed->lock);
                if (renamed->lastEvent == now) return;
                renamed->kind = ChangeKind::RenamedNew;
                renamed->relName = name;
                renamed->fileName.clear();
                renamed->lastEvent = now;
            }
            // The renamed folder's lock has been released by now, because this loop locks each job
            // in turn, that one included. When "a" becomes "c", "a\b.txt" keeps its tail "\b.txt"
            // and turns into "c\b.txt".
            for (WatchJob* below : jobs_.Jobs()) {
                std::lock_guard guard(below->lock);
                if (IsBelowFolder(below->relName, oldName))
                    below->relName = name + below->relName.substr(oldName.size());
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace quendra::watch
