// Headed lists and chains.
#include "r3d/core/r3d_list.h"

#include <cstddef>

// Links caller-owned records into two kinds of doubly linked list without allocating. A headed
// list runs between two sentinels, so inserting and unlinking need no empty-list case, but its
// header must be initialised first. In a chain, back holds the address of the pointer that leads
// to the node, so unlinking needs no head.
void r3d_list_init(ListHeader* header) {
  header->head.next = &header->tail;
  header->head.back = nullptr;
  header->tail.next = nullptr;
  header->tail.back = &header->head;
}

void r3d_list_insert_after(ListHeader*, ListNode* after, ListNode* node) {
  ListNode* next = after->next;
  node->next = next;
  node->back = after;
  next->back = node;
  after->next = node;
}

void r3d_list_add_head(ListHeader* header, ListNode* node) { r3d_list_insert_after(header, &header->head, node); }

void r3d_list_add_tail(ListHeader* header, ListNode* node) { r3d_list_insert_after(header, header->tail.back, node); }

void r3d_list_unlink(ListNode* node) {
  // A sentinel has one null link, so unlinking one, or a node already out, does nothing.
  if (!node->next || !node->back) return;
  node->back->next = node->next;
  node->next->back = node->back;
  node->next = nullptr;
  node->back = nullptr;
}

ListNode* r3d_list_remove_head(ListHeader* header) {
  ListNode* node = r3d_list_first(header);
  if (node) r3d_list_unlink(node);
  return node;
}

ListNode* r3d_list_remove_tail(ListHeader* header) {
  ListNode* node = r3d_list_last(header);
  if (node) r3d_list_unlink(node);
  return node;
}

ListNode* r3d_list_first(const ListHeader* header) {
  ListNode* node = header->head.next;
  // In an empty list this is the tail sentinel, whose next is null.
  return node->next ? node : nullptr;
}

ListNode* r3d_list_last(const ListHeader* header) {
  ListNode* node = header->tail.back;
  return node->back ? node : nullptr;
}

ListNode* r3d_list_next(const ListNode* node) {
  ListNode* next = node->next;
  return next && next->next ? next : nullptr;
}

ListNode* r3d_list_prev(const ListNode* node) {
  ListNode* back = node->back;
  return back && back->back ? back : nullptr;
}

int32_t r3d_list_is_empty(const ListHeader* header) { return header->head.next == &header->tail ? 1 : 0; }

void r3d_chain_init(ChainNode** head) { *head = nullptr; }

void r3d_chain_add_head(ChainNode** head, ChainNode* node) {
  node->next = *head;
  node->back = head;
  // The old first node is now reached through node->next, so its back must name that word.
  if (*head) (*head)->back = &node->next;
  *head = node;
}

ChainNode* r3d_chain_unlink(ChainNode* node) {
  // For the first node *back is the head itself, which thus moves on.
  if (node->back) {
    *node->back = node->next;
    if (node->next) node->next->back = node->back;
  }
  node->next = nullptr;
  node->back = nullptr;
  return node;
}

ChainNode* r3d_chain_remove_head(ChainNode** head) {
  ChainNode* node = *head;
  return node ? r3d_chain_unlink(node) : nullptr;
}

void r3d_chain_insert_after(ChainNode**, ChainNode* after, ChainNode* node) {
  node->next = after->next;
  node->back = &after->next;
  if (after->next) after->next->back = &node->next;
  after->next = node;
}
