// The engine's singly linked lists: pools, pool files, tree files, tree
// cursors, open databases and each database's index handles are all
// records chained through their `next` field.  Handles are validated by
// membership in their list, never by looking at what they point to.
#pragma once

// True when `item` is a member of the list starting at `head` (a null
// item is never a member).
template <class T>
bool list_has(const T* head, const T* item) {
  for (const T* q = head; q && item; q = q->next)
    if (q == item) return true;
  return false;
}

// Takes `item` out of the list starting at *head (nothing when it is not
// there).
template <class T>
void list_unlink(T** head, T* item) {
  for (T** q = head; *q; q = &(*q)->next)
    if (*q == item) {
      *q = item->next;
      return;
    }
}
