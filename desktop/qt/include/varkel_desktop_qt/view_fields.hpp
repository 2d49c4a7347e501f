#pragma once
// A view record is written as the list of its fields, each with its initial value, the property
// the views read it by and the getter C++ reads it by: X(..., type, field, initial, property,
// getter). The record and ShellState's properties over it are both made from that list, so a
// field is named once.
#define VARKEL_VIEW_FIELD(unused, type, field, initial, property, getter) type field = initial;
#define VARKEL_VIEW_PROPERTY(member, signal, type, field, initial, property, getter) \
  Q_PROPERTY(type property READ getter NOTIFY signal)                                \
 public:                                                                             \
  [[nodiscard]] const type& getter() const { return member.field; }
