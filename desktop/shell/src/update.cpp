#include <varkel_shell/update.hpp>

#include <varkel_base/log.hpp>
#include <varkel_shell/tick.hpp>

#include "arms.hpp"

namespace varkel_shell {

namespace {

// An undo or redo whose step others have since overwritten entirely changes nothing, and says so.
constexpr std::string_view kUndoUnchangedNotice = "Отмена ничего не изменила: это уже изменили другие";
constexpr std::string_view kRedoUnchangedNotice = "Повтор ничего не изменил: это уже изменили другие";
constexpr double kHistoryNoticeMs = 4000.0;

Task history_step(App& app, bool changed, std::string_view notice) {
  if (changed) return Task::none();
  arms::show_notice(app, std::string(notice), false);
  // Only this notice: one shown since then stays for its own time.
  return Task::delay_if(kHistoryNoticeMs, Message::make<Tag::StatusClear>(),
                        [seq = app.status_notice_seq](const App& now) { return now.status_notice_seq == seq; });
}

Task dispatch(App& app, Message message, UpdateContext context) {
  const auto tag = message.tag();
  const double now = context.clock.now_ms();
  // Pointer moves and ticks come all the time without changing anything worth a redraw.
  if (tag != Tag::Tick && tag != Tag::PointerMoved) context.session.set_last_change_ms(now);

  switch (tag) {
    case Tag::Tick:
      return tick(app, now, context.session, context.players, context.web_views);
    case Tag::NativeSurfaceOpen:
    case Tag::NativeSurfaceResult:
      return arms::web_surfaces(message, context.session);
    case Tag::VideoTogglePause:
    case Tag::VideoToggleMute:
    case Tag::VideoSeekDrag:
    case Tag::VideoSeekRelease:
    case Tag::AudioReady:
    case Tag::VideoReady:
    case Tag::MediaBroadcastToggle:
      return arms::playback(app, message, context.session, context.players);
    case Tag::PointerMoved:
      app.pointer_position = message.get<Tag::PointerMoved>();
      return Task::none();
    case Tag::WindowResized:
      app.window_size = message.get<Tag::WindowResized>();
      app.resize_pending_since = now;
      return Task::none();
    case Tag::AvatarLoaded:
      avatar_loaded(app, message.get<Tag::AvatarLoaded>(), now);
      return Task::none();
    case Tag::Undo:
      return history_step(app, context.session.undo(), kUndoUnchangedNotice);
    case Tag::Redo:
      return history_step(app, context.session.redo(), kRedoUnchangedNotice);
    case Tag::FocusNext:
      return Task::focus(FocusMove::Next);
    case Tag::FocusPrevious:
      return Task::focus(FocusMove::Previous);
    case Tag::LoginProvidersLoaded: {
      const auto& providers = message.get<Tag::LoginProvidersLoaded>();
      app.google_login_enabled = providers.google;
      app.yandex_login_enabled = providers.yandex;
      app.vk_login_enabled = providers.vk;
      varkel_base::log::logger("varkel::update")
          ->debug("sign-in providers: google {}, yandex {}, vk {}", providers.google, providers.yandex, providers.vk);
      return Task::none();
    }
    case Tag::SelectTab:
    case Tag::CloseTab:
    case Tag::TabHover:
    case Tag::BoardFetched:
    case Tag::OpenBoard:
    case Tag::BoardMemberAvatars:
      return arms::tabs(app, message, context.session);
    case Tag::AuthChecked:
    case Tag::LoginResult:
    case Tag::LoginShowEmail:
    case Tag::LoginHideEmail:
    case Tag::LoginEmailInput:
    case Tag::LoginPwInput:
    case Tag::LoginSubmit:
    case Tag::LoginGoogle:
    case Tag::LoginProvider:
    case Tag::OpenOAuthView:
    case Tag::NativeOAuthReady:
      return arms::sign_in(app, message, context.session);
    case Tag::BoardList:
    case Tag::ProjectList:
    case Tag::HomeNav:
    case Tag::OpenProject:
    case Tag::CloseProject:
    case Tag::ProjectsView:
    case Tag::ProjectSort:
    case Tag::CreateProjectOpen:
    case Tag::CreateProjectClose:
    case Tag::CreateProjectName:
    case Tag::CreateProjectSubmit:
    case Tag::ProjectCreated:
    case Tag::HomeSearch:
    case Tag::ThumbLoaded:
    case Tag::BoardsView:
    case Tag::BoardSort:
    case Tag::BoardFilter:
    case Tag::CreateOpen:
    case Tag::CreateClose:
    case Tag::CreateName:
    case Tag::CreateProjectSel:
    case Tag::CreateVisSel:
    case Tag::CreateSubmit:
    case Tag::BoardCreated:
    case Tag::ImportOpen:
    case Tag::ImportClose:
    case Tag::ImportProjectSel:
    case Tag::ImportPick:
    case Tag::ImportSubmit:
    case Tag::BoardImported:
      return arms::home(app, message, context.dialogs);
    case Tag::ProjectMenu:
    case Tag::ProjectMenuClose:
    case Tag::ProjectRename:
    case Tag::ProjectFavorite:
    case Tag::ProjectDelete:
    case Tag::ProjectActionDone:
    case Tag::RenameText:
    case Tag::RenameSubmit:
    case Tag::BoardRenamed:
    case Tag::BoardFavorite:
    case Tag::BoardDeleteAsk:
    case Tag::BoardDeleteCancel:
    case Tag::BoardDelete:
    case Tag::BoardActionDone:
    case Tag::BoardBackupExport:
    case Tag::BoardBackupReady:
    case Tag::ProjectDeleted:
      return arms::projects(app, message, context.session, context.dialogs);
    case Tag::MeLoaded:
    case Tag::UserAvatar:
    case Tag::AccountMenuToggle:
    case Tag::AccountSettingsOpen:
    case Tag::SetDisplay:
    case Tag::SetFirst:
    case Tag::SetLast:
    case Tag::ProfileSave:
    case Tag::ProfileSaved:
    case Tag::AvatarPick:
    case Tag::AvatarUploaded:
    case Tag::PwCurrent:
    case Tag::PwNew:
    case Tag::PwConfirm:
    case Tag::PasswordChange:
    case Tag::PasswordChanged:
    case Tag::BoardMenu:
    case Tag::BoardMenuClose:
    case Tag::BoardMenuRename:
    case Tag::SignOut:
      return arms::account(app, message, context.session, context.dialogs);
    case Tag::ZoomIn:
    case Tag::ZoomOut:
    case Tag::ZoomReset:
    case Tag::ZoomFit:
    case Tag::ZoomMenuToggle:
    case Tag::PresenceToggle:
    case Tag::RemoteCursorsToggle:
    case Tag::SupportReportOpen:
    case Tag::SupportReportClose:
    case Tag::TitleBarPress:
      return arms::top_bar(app, message, context.session, now);
    case Tag::CopySelection:
    case Tag::PasteRequest:
    case Tag::ClipboardPasted:
    case Tag::TextCopy:
    case Tag::TextCut:
    case Tag::TextPasteRequest:
    case Tag::TextPasted:
      return arms::clipboard(message, context.session);
    case Tag::SupportReportWhat:
    case Tag::SupportReportExpected:
    case Tag::SupportReportActual:
    case Tag::SupportReportLinkToggle:
    case Tag::SupportReportAttach:
    case Tag::SupportReportRemoveAttachment:
    case Tag::SupportReportSubmit:
    case Tag::SupportReportSent:
    case Tag::SupportMessageDismiss:
      return arms::support(app, message, context.session, context.dialogs);
    case Tag::MenuToggle:
    case Tag::Summon:
    case Tag::SummonPickerOpen:
    case Tag::SummonSearchInput:
    case Tag::FollowUser:
    case Tag::FollowStop:
    case Tag::PresentToggle:
    case Tag::PresentJoin:
      arms::follow(app, message, context.session);
      return Task::none();
    case Tag::TimerPanelToggle:
    case Tag::TimerClose:
    case Tag::TimerStartPause:
    case Tag::TimerReset:
    case Tag::TimerAdjust:
    case Tag::TimerSetDuration:
      arms::timer(app, message, context.session, now);
      return Task::none();
    case Tag::VotingSetupOpen:
    case Tag::VotingSetupClose:
    case Tag::VotingSetVotes:
    case Tag::VotingSetMinutes:
    case Tag::VotingAnonymousToggle:
    case Tag::VotingStart:
    case Tag::VotingJoin:
    case Tag::VotingDecline:
    case Tag::VotingEnd:
    case Tag::VotingFinish:
    case Tag::VotingDismiss:
    case Tag::VotingParticipantsToggle:
    case Tag::VoteSearch:
    case Tag::VotingPanelHide:
    case Tag::VoteStateLoaded:
      return arms::voting(app, message, context.session, now);
    case Tag::ShareOpen:
    case Tag::ShareClose:
    case Tag::ShareMembersLoaded:
    case Tag::ShareMetaLoaded:
    case Tag::ShareSearchInput:
    case Tag::ShareSearchRun:
    case Tag::ShareSearchResults:
    case Tag::ShareInviteRole:
    case Tag::ShareInvite:
    case Tag::ShareSetRole:
    case Tag::ShareRemove:
    case Tag::ShareLinkAccess:
    case Tag::ShareCopyLink:
    case Tag::ShareCopyEmbed:
    case Tag::ShareCopiedReset:
    case Tag::ShareEmbedToggle:
    case Tag::ShareEmbedLoaded:
    case Tag::ShareEmbedCreate:
    case Tag::ShareEmbedRevoke:
    case Tag::ShareActionDone:
      return arms::sharing(app, message);
    case Tag::TitleEditStart:
    case Tag::TitleInput:
    case Tag::TitleCommit:
    case Tag::GridTypeSet:
    case Tag::BoardBgColor:
    case Tag::MenuFlyout:
    case Tag::StickerAuthorsToggle:
    case Tag::PrivacyModeToggle:
    case Tag::SelectById:
    case Tag::FocusById:
      return arms::board_settings(app, message, context.session);
    case Tag::ExportPng:
    case Tag::ExportJpeg:
    case Tag::ExportSvg:
    case Tag::ExportPdf:
    case Tag::ExportDone:
    case Tag::StatusClear:
      return arms::board_export(app, message, context.dialogs);
    case Tag::JumpToUserCursor:
    case Tag::ToolButton:
    case Tag::DrawToolPick:
    case Tag::SetColor:
    case Tag::SetPenThickness:
    case Tag::SetHlThickness:
    case Tag::SetHlOpacity:
    case Tag::SetFdSize:
    case Tag::SetFdThinning:
    case Tag::SetFdSmoothing:
    case Tag::SetShapeType:
    case Tag::SetLineType:
    case Tag::SetSelectMode:
    case Tag::SetSticker:
    case Tag::ToggleStickerStack:
    case Tag::PlaceFrame:
    case Tag::PlaceTable:
    case Tag::TableGridHover:
    case Tag::PlaceAnimation:
    case Tag::PickMedia:
    case Tag::SelFlipImagePick:
    case Tag::SelPdfExplode:
    case Tag::ClosePopups:
    case Tag::CancelTool:
      return arms::tools(app, message, context.session, context.dialogs);
    case Tag::SelCustomToggle:
    case Tag::SelCustomInput:
    case Tag::SelCustomCommit:
    case Tag::SelCustomSv:
    case Tag::SelCustomHue:
    case Tag::ColorPrefsLoaded:
      return arms::custom_colors(app, message, context.session);
    case Tag::SelMenuToggle:
    case Tag::SelMindmapShape:
    case Tag::SelMindmapBranchColor:
    case Tag::SelMindmapDirection:
    case Tag::SelMindmapAuto:
    case Tag::SelMindmapConnector:
    case Tag::SelFillColor:
    case Tag::SelFillOpacity:
    case Tag::SelStrokeColor:
    case Tag::SelStrokeWidth:
    case Tag::SelStrokeOpacity:
    case Tag::SelStrokeStyle:
    case Tag::SelTitleColor:
    case Tag::SelTitleFillColor:
    case Tag::SelTitleFillOpacity:
    case Tag::SelTextFormat:
    case Tag::SelTextAlign:
    case Tag::SelSizeStep:
    case Tag::SelTextColor:
    case Tag::SelFont:
    case Tag::SelTextValign:
    case Tag::SelTextRotation:
    case Tag::SelLhPreset:
    case Tag::SelTextList:
    case Tag::SelSizeInput:
    case Tag::SelSizeCommit:
    case Tag::SelLhInput:
    case Tag::SelLhCommit:
    case Tag::SelTextBg:
    case Tag::SelTextFill:
    case Tag::SelDrawColor:
    case Tag::SelDrawThickness:
    case Tag::SelDrawOpacity:
    case Tag::SelDrawPattern:
    case Tag::SelLineArrow:
    case Tag::SelLineArrowStyle:
    case Tag::SelLineType:
    case Tag::SelLineJoint:
      return arms::selection_edits(app, message, context.session);
    case Tag::SelDelete:
    case Tag::SelLock:
    case Tag::SelZNudge:
    case Tag::SelAlign:
    case Tag::SelLayoutSort:
    case Tag::SelLayoutSortDir:
    case Tag::SelGroup:
    case Tag::SelUngroup:
    case Tag::SelLinkToggle:
    case Tag::SelMergeCells:
      return arms::arrange(app, message, context.session);
    case Tag::ReactionPick:
    case Tag::SvgManifestLoaded:
    case Tag::SvgThumbLoaded:
    case Tag::SvgQuery:
    case Tag::SvgSetPick:
    case Tag::SvgPlace:
      return arms::pickers(app, message, context.session);
    case Tag::IframeEmbedOpen:
    case Tag::IframeEmbedClose:
    case Tag::IframeEmbedEdit:
    case Tag::IframeEmbedSubmit:
      return arms::embed_editor(app, message, context.session);
    case Tag::SelLinkInput:
    case Tag::SelLinkApply:
    case Tag::SelLinkClear:
    case Tag::SelCopyLink:
    case Tag::SelPdfPage:
    case Tag::SelDownload:
    case Tag::SelFlipOrientation:
    case Tag::SelFlipImageMode:
    case Tag::SelFlipImageRemove:
      return arms::element_actions(app, message, context.session, context.dialogs);
    case Tag::SelTaskCardColor:
    case Tag::SelTaskCardStatus:
    case Tag::SelTaskCardStatusClear:
    case Tag::SelTaskCardStartInput:
    case Tag::SelTaskCardEndInput:
    case Tag::SelTaskCardDatesApply:
    case Tag::SelTaskCardDatesClear:
    case Tag::SelTaskCardAssignee:
    case Tag::SelTaskCardAssigneeClear:
    case Tag::SelTaskCardTagToggle:
    case Tag::TcMembersLoaded:
    case Tag::TcProjectLoaded:
    case Tag::TcEditorOpen:
    case Tag::TcEditorLabelInput:
    case Tag::TcEditorApplyLabel:
    case Tag::TcEditorColor:
    case Tag::TcEditorDelete:
    case Tag::TcNewStart:
    case Tag::TcNewCancel:
    case Tag::TcNewLabelInput:
    case Tag::TcNewColor:
    case Tag::TcNewCreate:
    case Tag::TcCreated:
    case Tag::TcDictReload:
      return arms::task_cards(app, message, context.session, now);
  }
  return Task::none();
}

}  // namespace

Task update(App& app, Message message, UpdateContext context) {
  auto task = dispatch(app, std::move(message), context);
  // Whatever the message changed of the selection toolbar's inputs shows at once.
  refresh_toolbar(app);
  return task;
}

}  // namespace varkel_shell
