import { Component, createElement } from 'preact';

function sameProps(a, b) {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

// `component` rendered again only when `same` (old props, new props) says its props changed;
// by default when any prop is no longer the same value. Its own state still renders it.
export function memo(component, same = sameProps) {
  class Memo extends Component {
    shouldComponentUpdate(next) {
      return !same(this.props, next);
    }
    render(props) {
      return createElement(component, props);
    }
  }
  Memo.displayName = `Memo(${component.name})`;
  return Memo;
}
