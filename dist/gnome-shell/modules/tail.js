
export default class GlimmerkinPointer extends Extension {
    enable() {
        this._giver = new PointerGiver();
        this._giver.enable();
    }

    disable() {
        this._giver.disable();
        this._giver = null;
    }
}
