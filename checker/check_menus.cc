// The menus the headers make: a next menu without topics, a menu no topic
// leads to, and two topics of one menu with the same order or name. Only
// headers that parsed take part, since a broken one holds the numbers of
// the header before it.
#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>

#include "checker/checks.h"
#include "index/index_file.h"

namespace {

// A menu number as the stored byte, 0 to 255, for tables of every menu.
uint8_t menu_byte(int8_t menu) { return static_cast<uint8_t>(menu); }

// One pass over the parsed headers: which menus have topics, which are
// some topic's next menu (0 is none), and for each header the one before
// it in its menu, so that each header looks only at its own menu.
struct MenuLinks {
  bool has_topics[256];
  bool is_next_menu[256];
  int16_t earlier_in_menu[kMaxRecords];  // -1 for the menu's first
};

void link_menus(const FileCheck& check, MenuLinks* links) {
  std::fill(links->has_topics, links->has_topics + 256, false);
  std::fill(links->is_next_menu, links->is_next_menu + 256, false);
  int16_t last_in_menu[256];
  std::fill(last_in_menu, last_in_menu + 256, int16_t{-1});
  for (uint16_t j = 0; j < check.header_count; ++j) {
    if (!parsed(check, j)) continue;
    const uint8_t* o = record(check, j);
    const uint8_t menu = menu_byte(record_menu_number(o));
    links->has_topics[menu] = true;
    if (record_next_menu(o) != 0) links->is_next_menu[menu_byte(record_next_menu(o))] = true;
    links->earlier_in_menu[j] = last_in_menu[menu];
    last_in_menu[menu] = static_cast<int16_t>(j);
  }
}

// Whether two headers give the same name, blanks before the "," aside.
bool same_written_name(const FileCheck& check, uint16_t a, uint16_t b) {
  const uint8_t* name[2] = {check.text + name_position(check, a), check.text + name_position(check, b)};
  uint16_t length[2] = {check.headers[a].detail.name_length, check.headers[b].detail.name_length};
  for (int k = 0; k < 2; ++k) {
    while (length[k] > 0 && name[k][length[k] - 1] == ' ') --length[k];
  }
  return length[0] == length[1] && std::memcmp(name[0], name[1], length[0]) == 0;
}

// The menus as the parsed headers link them, those the reader reaches
// from the entry menu by the viewer's rule (reachable_menus), and for each
// menu not reached the menus it leads to through any number of steps
// (itself only on a cycle). A menu reached leads only to menus reached, so
// the menus not reached are all that lead to one not reached.
struct MenuGraph {
  std::bitset<256> leads_to[256];  // the next menus of each menu's topics
  std::bitset<256> led_to[256];    // filled for the menus not reached
  std::bitset<256> has_topics;
  bool reached[256];
};

void make_menu_graph(const FileCheck& check, MenuGraph* graph) {
  for (std::bitset<256>& next : graph->leads_to) next.reset();
  graph->has_topics.reset();
  for (uint16_t j = 0; j < check.header_count; ++j) {
    if (!parsed(check, j)) continue;
    const uint8_t* o = record(check, j);
    const uint8_t menu = menu_byte(record_menu_number(o));
    graph->has_topics.set(menu);
    if (record_next_menu(o) != 0) graph->leads_to[menu].set(menu_byte(record_next_menu(o)));
  }
  reachable_menus(check.table, check.record_count, graph->reached);
  // Breadth first from each menu not reached: each menu is taken once.
  for (int start = 0; start < 256; ++start) {
    std::bitset<256>& found = graph->led_to[start];
    found.reset();
    if (graph->reached[start] || !graph->has_topics[start]) continue;
    uint8_t queue[257];
    int head = 0, tail = 0;
    queue[tail++] = static_cast<uint8_t>(start);
    while (head < tail) {
      const std::bitset<256>& next = graph->leads_to[queue[head++]];
      for (int n = 0; n < 256; ++n) {
        if (next[n] && !found[n]) {
          found.set(n);
          queue[tail++] = static_cast<uint8_t>(n);
        }
      }
    }
  }
}

// A group of menus cut off from the entry menu that lead to one another,
// and that no other menu leads to: its menus, and the shortest cycle
// through the one it was found from.
struct CutOffGroup {
  std::bitset<256> members;
  uint8_t cycle[256];
  int cycle_length;  // the menus of the cycle, the first not repeated at its end
};

// Whether menu, not reached, lies on a cycle that no menu outside it leads
// to; if so the group and its shortest cycle from menu.
bool find_cut_off_group(const MenuGraph& graph, uint8_t menu, CutOffGroup* group) {
  group->members.reset();
  group->cycle_length = 0;
  if (graph.reached[menu] || !graph.has_topics[menu]) return false;
  const std::bitset<256>& from_menu = graph.led_to[menu];
  if (!from_menu[menu]) return false;
  for (int m = 0; m < 256; ++m) {
    if (!graph.led_to[m][menu]) continue;
    // A menu that leads here but that menu does not lead to stands before
    // the group: the group is not where the cut lies.
    if (!from_menu[m]) return false;
    group->members.set(static_cast<size_t>(m));
  }
  // The shortest way round, breadth first from menu within the group.
  int16_t came_from[256];
  std::fill(came_from, came_from + 256, int16_t{-1});
  uint8_t queue[256];
  int head = 0, tail = 0;
  queue[tail++] = menu;
  int last = -1;
  while (head < tail && last < 0) {
    const uint8_t m = queue[head++];
    for (int n = 0; n < 256; ++n) {
      if (!graph.leads_to[m][n] || !group->members[n]) continue;
      if (n == menu) {
        last = m;
        break;
      }
      if (came_from[n] < 0) {
        came_from[n] = m;
        queue[tail++] = static_cast<uint8_t>(n);
      }
    }
  }
  if (last < 0) return false;  // not met: menu lies on a cycle, whose menus are all in the group
  int length = 0;
  uint8_t backwards[256];
  for (int m = last; m != menu; m = came_from[m]) backwards[length++] = static_cast<uint8_t>(m);
  group->cycle[0] = menu;
  for (int k = 0; k < length; ++k) group->cycle[k + 1] = backwards[length - 1 - k];
  group->cycle_length = length + 1;
  return true;
}

}  // namespace

bool menu_has_topics(const FileCheck& check, int8_t menu) {
  for (uint16_t j = 0; j < check.header_count; ++j) {
    if (parsed(check, j) && record_menu_number(record(check, j)) == menu) return true;
  }
  return false;
}

void run_empty_menu(FileCheck* check) {
  MenuLinks links;
  link_menus(*check, &links);
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    const int8_t next_menu = record_next_menu(record(*check, i));
    if (next_menu != 0 && !links.has_topics[menu_byte(next_menu)]) {
      add(check, kCheckEmptyMenu, number_position(*check, i, 2), i);
    }
  }
}

void describe_empty_menu(const FileCheck& check, const Finding& f, const char*, char* out,
                         size_t out_size) {
  const uint8_t* r = record(check, f.record);
  std::snprintf(out, out_size, "next menu %d has no topics: no topic has menu number %d",
                record_next_menu(r), record_next_menu(r));
}

// At the first topic of a menu that no topic's next menu names, but the
// entry menu, which the reader sees first: that of the first topic. Then
// at the first topic of each group of menus cut off that lead only to one
// another (value 1): the menus these lead to are cut off with them.
void run_unreachable_menu(FileCheck* check) {
  const int entry = entry_menu(check->table, check->record_count);
  const int entry_topic_index = entry_topic(check->table, check->record_count);
  const uint16_t entry_record = static_cast<uint16_t>(entry_topic_index < 0 ? 0 : entry_topic_index);
  MenuLinks links;
  link_menus(*check, &links);
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    const int8_t menu = record_menu_number(record(*check, i));
    // entry is the menu's stored byte, 0 to 255 (or -1 for none).
    if (links.earlier_in_menu[i] < 0 && !links.is_next_menu[menu_byte(menu)] && menu_byte(menu) != entry) {
      add(check, kCheckUnreachableMenu, number_position(*check, i, 0), i, entry_record);
    }
  }
  static MenuGraph graph;
  make_menu_graph(*check, &graph);
  std::bitset<256> told;
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i) || links.earlier_in_menu[i] >= 0) continue;
    const uint8_t menu = menu_byte(record_menu_number(record(*check, i)));
    CutOffGroup group;
    if (told[menu] || !find_cut_off_group(graph, menu, &group)) continue;
    told |= group.members;
    add(check, kCheckUnreachableMenu, number_position(*check, i, 0), i, entry_record, 1);
  }
}

void describe_unreachable_menu(const FileCheck& check, const Finding& f, const char*, char* out,
                               size_t out_size) {
  const uint8_t* r = record(check, f.record);
  uint32_t line, column;
  locate(check, check.headers[f.other].offset, &line, &column);
  const int entry = record_menu_number(record(check, f.other));
  if (f.value == 1) {
    static MenuGraph graph;
    make_menu_graph(check, &graph);
    CutOffGroup group;
    find_cut_off_group(graph, menu_byte(record_menu_number(r)), &group);
    const size_t count = group.members.count();
    if (count == 1) {
      std::snprintf(out, out_size, "menu %d is not reached: only its own topics lead to it",
                    record_menu_number(r));
    } else {
      // "menus 5 and 6 lead to each other", "menus 5, 6 and 7 lead to one
      // another (5 -> 7 -> 5)", in the order of their numbers.
      std::snprintf(out, out_size, "menu %d is not reached: menus", record_menu_number(r));
      size_t named = 0;
      for (int m = 0; m < 256; ++m) {
        if (!group.members[m]) continue;
        ++named;
        const size_t used = std::strlen(out);
        std::snprintf(out + used, out_size - used, "%s %d",
                      named == 1 ? "" : named == count ? " and" : ",",
                      static_cast<int8_t>(m));
      }
      std::strncat(out, count == 2 ? " lead to each other" : " lead to one another",
                   out_size - std::strlen(out) - 1);
      std::strncat(out, " and no other menu leads to them (", out_size - std::strlen(out) - 1);
      for (int k = 0; k <= group.cycle_length; ++k) {
        const size_t used = std::strlen(out);
        std::snprintf(out + used, out_size - used, "%s%d", k == 0 ? "" : " -> ",
                      static_cast<int8_t>(group.cycle[k % group.cycle_length]));
      }
      std::strncat(out, ")", out_size - std::strlen(out) - 1);
    }
    const size_t used = std::strlen(out);
    std::snprintf(out + used, out_size - used,
                  ", and menu %d is the entry menu: the menu of the first topic, line %u", entry, line);
  } else if (record_menu_number(r) == 0) {
    std::snprintf(out, out_size,
                  "menu 0 is not reached: a next menu of 0 leads nowhere, and menu %d is the "
                  "entry menu: the menu of the first topic, line %u",
                  entry, line);
  } else {
    std::snprintf(out, out_size,
                  "menu %d is not reached: no topic has it as its next menu, and menu %d is the "
                  "entry menu: the menu of the first topic, line %u",
                  record_menu_number(r), entry, line);
  }
}

// Walked from the nearest earlier header of the menu back, the last one
// with the same order (or name) is the first: the warning stands at each
// later one, its note at the first.
void run_duplicate_order(FileCheck* check) {
  MenuLinks links;
  link_menus(*check, &links);
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    const uint8_t* r = record(*check, i);
    int same_order = -1;
    for (int j = links.earlier_in_menu[i]; j >= 0; j = links.earlier_in_menu[j]) {
      if (record_menu_order(record(*check, static_cast<uint16_t>(j))) == record_menu_order(r)) same_order = j;
    }
    if (same_order >= 0) {
      add_pair(check, kCheckDuplicateOrder, number_position(*check, i, 1),
               number_position(*check, static_cast<uint16_t>(same_order), 1), i,
               static_cast<uint16_t>(same_order));
    }
  }
}

void describe_duplicate_order(const FileCheck& check, const Finding& f, const char*, char* out,
                              size_t out_size) {
  const uint8_t* r = record(check, f.record);
  if (f.severity == kSeverityNote) {
    std::snprintf(out, out_size, "menu %d, order %d first given here", record_menu_number(r),
                  record_menu_order(r));
    return;
  }
  uint32_t line, column;
  locate(check, number_position(check, f.other, 1), &line, &column);
  std::snprintf(out, out_size,
                "menu %d, order %d is also given on line %u: the viewer's order of the two "
                "is left to their names",
                record_menu_number(r), record_menu_order(r), line);
}

// Names are compared as stored: their first 15 characters.
void run_duplicate_name(FileCheck* check) {
  MenuLinks links;
  link_menus(*check, &links);
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    const uint8_t* r = record(*check, i);
    int same_name = -1;
    for (int j = links.earlier_in_menu[i]; j >= 0; j = links.earlier_in_menu[j]) {
      if (std::memcmp(record_topic(record(*check, static_cast<uint16_t>(j))), record_topic(r), kTopicLength) == 0) {
        same_name = j;
      }
    }
    if (same_name >= 0) {
      add_pair(check, kCheckDuplicateName, name_position(*check, i),
               name_position(*check, static_cast<uint16_t>(same_name)), i,
               static_cast<uint16_t>(same_name));
    }
  }
}

void describe_duplicate_name(const FileCheck& check, const Finding& f, const char*, char* out,
                             size_t out_size) {
  const uint8_t* r = record(check, f.record);
  const uint8_t* o = record(check, f.other);
  const bool same = same_written_name(check, f.record, f.other);
  if (f.severity == kSeverityNote) {
    std::snprintf(out, out_size, same ? "the first topic named " : "the first topic stored as ");
    append_topic(o, out, out_size);
    return;
  }
  uint32_t line, column;
  locate(check, name_position(check, f.other), &line, &column);
  if (same) {
    std::snprintf(out, out_size, "two topics of menu %d are named ", record_menu_number(r));
    append_topic(r, out, out_size);
    const size_t used = std::strlen(out);
    std::snprintf(out + used, out_size - used, ": this one and the one on line %u", line);
    return;
  }
  std::snprintf(out, out_size, "this topic is stored as ");
  append_topic(r, out, out_size);
  const size_t used = std::strlen(out);
  std::snprintf(out + used, out_size - used,
                ", like the one on line %u in menu %d: stored names are cut to 15 characters",
                line, record_menu_number(r));
}
