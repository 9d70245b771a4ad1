// The two intrusive doubly linked list forms of the 3D library.
//
// Headed list: a header that acts as the node before the first node and the node after
// the last. Walking forward runs from r3d_list_first while the node's next is not null;
// backward from r3d_list_last while the node's back is not null. (The header holds its
// two sentinel nodes side by side, so no node ever aliases part of another record.)
//
// Chain: a one-word head (the first node, null when empty); each node's back is the
// address of the word that points to it. A node in no chain has both words null.
#pragma once

#include <cstdint>

// A node of a headed list; every node of such a list begins with these two words.
struct ListNode {
  ListNode* next;
  ListNode* back;
};

// The header of a headed list.
struct ListHeader {
  ListNode head;  // head.next = the first node; head.back is always null
  ListNode tail;  // tail.back = the last node; tail.next is always null
};

// A node of a chain; every node of a chain begins with these two words.
struct ChainNode {
  ChainNode* next;   // null at the end
  ChainNode** back;  // the word that points to this node
};

// ---- headed lists ----

// Makes the list empty.
void r3d_list_init(ListHeader* header);
void r3d_list_add_head(ListHeader* header, ListNode* node);
void r3d_list_add_tail(ListHeader* header, ListNode* node);
// The first (last) node taken out, or null when the list is empty.
ListNode* r3d_list_remove_head(ListHeader* header);
ListNode* r3d_list_remove_tail(ListHeader* header);
// Puts node behind after (after may be &header->head to insert at the front).
void r3d_list_insert_after(ListHeader* header, ListNode* after, ListNode* node);
// Takes the node out of its list and clears its two words.
void r3d_list_unlink(ListNode* node);
// The first (last) node, or null when the list is empty.
ListNode* r3d_list_first(const ListHeader* header);
ListNode* r3d_list_last(const ListHeader* header);
// The node after (before) node, or null at the end of the list.
ListNode* r3d_list_next(const ListNode* node);
ListNode* r3d_list_prev(const ListNode* node);
// 1 when the list has no node.
int32_t r3d_list_is_empty(const ListHeader* header);

// ---- chains ----

// Sets the head to null.
void r3d_chain_init(ChainNode** head);
void r3d_chain_add_head(ChainNode** head, ChainNode* node);
// The first node with its two words cleared, or null when the chain is empty.
ChainNode* r3d_chain_remove_head(ChainNode** head);
// Puts node behind after.
void r3d_chain_insert_after(ChainNode** head, ChainNode* after, ChainNode* node);
// Takes the node out (a node in no chain is left as it is) and clears its two words.
ChainNode* r3d_chain_unlink(ChainNode* node);
