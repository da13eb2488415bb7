/*
 * Stores journal operations compactly: each directory is kept once and referred to by number, and
 * an operation's two file names lie end to end in one kept string. push_back appends a blank entry
 * and lets Set fill it. From, To and the index operator join directory and name into full paths on
 * demand.
 */
#include <string>

#include "journal.h"
#include "paths.h"

namespace tessaloom {

bool PlacesAFile(TJournalOpKind Kind, std::string_view To) {
  if (Kind != TJournalOpKind::Move && Kind != TJournalOpKind::Copy) return false;
  return !FileNameOf(To).starts_with(SwapNamePrefix);
}

void TJournalOps::reserve(std::size_t Count) {
  ops.reserve(Count);
}

std::uint32_t TJournalOps::DirNumber(std::string_view Dir) {
  // Repeated use of one directory is answered here without a lookup.
  if (lastDir < dirs.size() && dirs[lastDir] == Dir) return lastDir;
  auto at = dirIndex.find(Dir);
  if (at == dirIndex.end()) {
    // The key comes from the kept copy, since Dir views the caller's string.
    at = dirIndex.emplace(names.Keep(Dir), static_cast<std::uint32_t>(dirs.size())).first;
    dirs.push_back(at->first);
  }
  return lastDir = at->second;
}

std::string TJournalOps::From(std::size_t I) const {
  std::string path(dirs[ops[I].FromDir]);
  return path.append(FromName(ops[I]));
}

std::string TJournalOps::To(std::size_t I) const {
  std::string path(dirs[ops[I].ToDir]);
  return path.append(ToName(ops[I]));
}

void TJournalOps::push_back(const TJournalOp& Op) {
  ops.emplace_back();
  Set(ops.size() - 1, Op);
}

void TJournalOps::Set(std::size_t I, const TJournalOp& Op) {
  const std::size_t fromName = FileNameStart(Op.From), toName = FileNameStart(Op.To);
  TOp& op = ops[I];
  op.Before = Op.Before;
  op.Kind = Op.Kind;
  op.FromDir = DirNumber(std::string_view(Op.From).substr(0, fromName));
  op.ToDir = DirNumber(std::string_view(Op.To).substr(0, toName));
  // "a.txt" and "b.txt" are kept as "a.txtb.txt"; the sizes 5 and 5 tell where to split.
  op.Names = names.Keep(Op.From.substr(fromName) + Op.To.substr(toName)).data();
  op.FromNameSize = static_cast<std::uint32_t>(Op.From.size() - fromName);
  op.ToNameSize = static_cast<std::uint32_t>(Op.To.size() - toName);
  // Set may overwrite an entry, so old trash info must go.
  if (Op.TrashInfo.empty())
    trashInfo.erase(I);
  else
    trashInfo[I] = Op.TrashInfo;
}

TJournalOp TJournalOps::operator[](std::size_t I) const {
  const auto info = trashInfo.find(I);
  return {Kind(I), From(I), To(I), info == trashInfo.end() ? std::string() : info->second,
          Before(I)};
}

bool TJournalOps::PlacesAFile(std::size_t I) const {
  return tessaloom::PlacesAFile(Kind(I), ToName(ops[I]));
}

}  // namespace tessaloom
