// libatk is not linked: it is opened the first time the program calls one of its functions,
// which happens only once accessibility is on. A program that nobody reads never maps it.
// These definitions stand for the libatk functions the accessibility units call; each finds
// its real function in libatk on first use. They are hidden, so that they serve this library
// alone: the ATK bridge, and a program that links libatk itself, reach libatk directly, the
// same copy that dlopen returns here.
#define _ATK_EXTERN __attribute__((visibility("hidden"))) extern
#include <atk/atk.h>

// atk_focus_tracker_notify is deprecated, yet it is what the bridge listens to for focus. Its
// stand-in is named inside the template of LibraryOnDemand.h, so the pragma comes before it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "platform/LibraryOnDemand.h"

#define KY_ATK(Name) OnDemandFunction<&Name>("libatk-1.0.so.0", #Name)

GType atk_object_get_type() {
  return KY_ATK(atk_object_get_type)();
}
GType atk_action_get_type() {
  return KY_ATK(atk_action_get_type)();
}
GType atk_component_get_type() {
  return KY_ATK(atk_component_get_type)();
}
GType atk_text_get_type() {
  return KY_ATK(atk_text_get_type)();
}
GType atk_util_get_type() {
  return KY_ATK(atk_util_get_type)();
}
void atk_object_initialize(AtkObject* Object, gpointer Data) {
  KY_ATK(atk_object_initialize)(Object, Data);
}
const gchar* atk_object_get_name(AtkObject* Object) {
  return KY_ATK(atk_object_get_name)(Object);
}
void atk_object_notify_state_change(AtkObject* Object, AtkState State, gboolean Value) {
  KY_ATK(atk_object_notify_state_change)(Object, State, Value);
}
void atk_focus_tracker_notify(AtkObject* Object) {
  KY_ATK(atk_focus_tracker_notify)(Object);
}
AtkStateSet* atk_state_set_new() {
  return KY_ATK(atk_state_set_new)();
}
gboolean atk_state_set_add_state(AtkStateSet* Set, AtkStateType Type) {
  return KY_ATK(atk_state_set_add_state)(Set, Type);
}
AtkRelationSet* atk_relation_set_new() {
  return KY_ATK(atk_relation_set_new)();
}
AtkRelation* atk_relation_new(AtkObject** Targets, gint Count, AtkRelationType Type) {
  return KY_ATK(atk_relation_new)(Targets, Count, Type);
}
void atk_relation_set_add(AtkRelationSet* Set, AtkRelation* Relation) {
  KY_ATK(atk_relation_set_add)(Set, Relation);
}
