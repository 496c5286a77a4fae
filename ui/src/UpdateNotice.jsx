export function UpdateNotice({ notice, onClose }) {
  if (notice.error === null) {
    return (
      <div class="notice">
        <span>{`Installing Quillmark ${notice.version}. The app restarts when it's done.`}</span>
      </div>
    );
  }
  return (
    <div class="notice error">
      <span>{`Couldn't install Quillmark ${notice.version}: ${notice.error}`}</span>
      <button class="small" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
