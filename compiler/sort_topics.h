// The topic sort: orders the record table in memory by menu.
#ifndef RAVELO_COMPILER_SORT_TOPICS_H_
#define RAVELO_COMPILER_SORT_TOPICS_H_

#include <cstdint>

// Sorts the first record_count records of the table in place, ascending by
// their first 18 bytes (Menu number, Menu order, Topic, Next menu), each
// byte compared as an unsigned value. Records with equal keys keep their
// order. An insertion sort: a table already in order costs one comparison
// per record.
// A count below 2 changes nothing; one above the table's room is taken as
// the room, so the sort never reaches past the table.
void sort_topics(int16_t record_count, uint8_t* table);

#endif  // RAVELO_COMPILER_SORT_TOPICS_H_
