// Inside the tree file layer: the steps shared by insert, delete and
// replace.  A change works on decoded nodes along the path of its descent
// (path[d] is the interior node at depth d and the child followed; the
// node being changed is at depth path.size()).
#pragma once
#include <functional>
#include <vector>

#include "engine/tree_node.h"

// Writes node `n` at depth d.  When it overflows: shift entries into the
// right neighbour, then the left neighbour, under the same parent; then
// split; the parent's separators are repaired and the parent stored in
// turn, up to a new root.  (tree_insert.cpp)
bool level_store(tree_file* f, tree_path& path, size_t d, tree_node& n,
                 tree_moves& moves);

// Splits a node until every part fits; parts[0] is the node itself, the
// others are new blocks linked to its right.  `hint` is the index of a
// newly inserted item (-1 when none) for the byte-balance choice of the
// split point.  (tree_split.cpp)
bool split_node(tree_file* f, tree_node& n, int hint, std::vector<tree_node>& parts);
// The split point's choice (the first item of the right part) for a list
// of n items whose parts [from, to) take sizes(from, to) bytes (header
// excluded), `hint` the new item's index or -1.  (tree_split.cpp)
size_t split_point_of(int block_size, size_t n, int hint,
                      const std::function<int(size_t, size_t)>& sizes);
// Makes a new root over the parts of a root that split.  (tree_split.cpp)
bool grow_root(tree_file* f, std::vector<tree_node>& parts, tree_moves& moves);

// The separator a node gives its parent: the first item's key and value,
// with the child block.
tree_item separator_for(const tree_node& n);

// Reads the parent of `n` (at depth d > 0) from the path, with the index
// j of n among its items; false (reason 20) when the parent does not name
// n there.  (tree_insert.cpp)
bool parent_of(tree_file* f, const tree_path& path, size_t d, const tree_node& n,
               tree_node& parent, size_t* j);
