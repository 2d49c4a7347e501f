#pragma once
// A view record is written as the list of its fields, each with its initial value, the property
// the views read it by and the getter C++ reads it by: X(..., type, field, initial, property,
// getter). The record and the properties of its feature's object over it are both made from
// that list, so a field is named once.
#define VARKEL_VIEW_FIELD(unused, type, field, initial, property, getter) type field = initial;
#define VARKEL_VIEW_PROPERTY(member, signal, type, field, initial, property, getter) \
  Q_PROPERTY(type property READ getter NOTIFY signal)                                \
 public:                                                                             \
  [[nodiscard]] const type& getter() const { return member.field; }
// The rest of a feature's QObject over one view record, after its Q_OBJECT and the properties
// its list gave (NOTIFY changed, over view_): the record as C++ reads it, and its replacement,
// which tells the views only when the record moved.
#define VARKEL_VIEW_OBJECT(Record)                           \
 public:                                                     \
  using QObject::QObject;                                    \
  [[nodiscard]] const Record& view() const { return view_; } \
  /* True when the record moved, and the views were told. */ \
  bool assign(Record view) {                                 \
    if (view == view_) return false;                         \
    view_ = std::move(view);                                 \
    Q_EMIT changed();                                        \
    return true;                                             \
  }                                                          \
 Q_SIGNALS:                                                  \
  void changed();                                            \
                                                             \
 private:                                                    \
  Record view_;
